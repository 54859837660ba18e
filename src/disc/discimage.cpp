#include "disc/discimage.h"

// Placeholder until the image code lands.
int LoadSingleSidedImage(const char*, int, int, int) { return 0; }
int LoadDoubleSidedImage(const char*, int, int) { return 0; }
void SetDriveWritable(int, int) {}
void WriteTrackBack(int, int, int) {}
void CreateBlankDiscImage(const char*, int, int, int) {}
void LoadDiscFromEnvironment(int, const char*) {}
int InsertDiscImage(const char*, int) { return -1; }
