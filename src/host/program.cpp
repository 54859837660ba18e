// Ravlox: a BBC Micro Model B for the GP2X handheld (and a desktop).
#include "host/main.h"

int main(int argc, char** argv) { return RavloxMain(argc, argv); }
