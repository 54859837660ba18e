// The runner's own demonstration windows, for scripts and tests of the
// toolkit: a page with a widget of every kind, and a list box of many
// items. Each runs its modal loop until it is closed (the runner's steps
// drive it from the loop's idle passes) and prints what was chosen.
#pragma once

// A page of every kind; it ends with the close command (SELECT, Escape).
// Prints "demo page: ..." with the button's clicks, the tick box, the
// selected toggle button and the last widget to have had the focus.
void RunDemoPage();

// A list box of `items` items, "Item 0000" onwards; prints "demo list:
// chose N" (N the item's index, or -1 when nothing was chosen).
void RunDemoList(int items);

// The disc file selector on `folder` (its .ssd and .dsd images); prints
// "demo files: chose PATH" ("" when nothing was chosen).
void RunDemoFiles(const char* folder);

// The save-state file selector on `folder`, with its save-as entry and the
// on-screen text entry; prints "demo save: chose PATH" ("" for none).
// Nothing is written.
void RunDemoSave(const char* folder);
