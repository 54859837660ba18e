// The open windows as text, top first: each window's name and area, then a
// line per child widget with its kind, name, text or caption and state
// (ticked, selected, a slide bar's position and range, a progress bar's
// fraction in ten thousandths or busy, an image's value, a radio group's
// member count) and marks for focus, hidden, disabled and stopped. What the
// headless runner's --print-gui prints and --expect-gui looks in.
#pragma once

#include <string>

struct EG_Window;

// One window and its children.
std::string EG_Describe_Window(EG_Window* window);

// Every shown window, the most recently shown first.
std::string EG_Describe_OpenWindows();

// A text in double quotes as the descriptions write it: quotes, backslashes
// and bytes that are not printable ASCII as escapes (\", \\, \xNN).
std::string EG_Describe_Quoted(const char* text);
