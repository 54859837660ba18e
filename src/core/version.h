// The program's version, as its screens and messages show it.
#pragma once

constexpr const char RavloxVersion[] = "0.5-1";
