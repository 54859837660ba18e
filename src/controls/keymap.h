// Key names and key codes, and the translation of key codes to positions
// in the BBC keyboard matrix.
//
// A key code is what a button is mapped to: nothing, a host (SDL 1.2) key
// symbol that reaches the matrix through KeyTranslation, a BBC matrix
// position, or the volume action. The names are the vocabulary of the
// mapping files and the mapping pages.
#pragma once

// Key codes.
constexpr int KeyCodeNone = -1;         // an unknown name; presses nothing
constexpr int HostKeyLast = 321;        // host keys are SDL 1.2 symbols 0-321
constexpr int BbcKeyBase = 65535;       // + 10 * row + column
constexpr int KeyCodeVolume = 66535;    // "VOLUME": the volume buttons
constexpr int KeyCodeNothing = 66536;   // "NOTHING": explicitly no key

// The key code of the BBC matrix key at row 0-7, column 0-9.
constexpr int BbcKeyCode(int row, int column)
{
    return BbcKeyBase + 10 * row + column;
}

// Button codes are the handheld's joystick button numbers; the set used
// when the screen is flipped ("R_" names) adds this.
constexpr int FlippedButtonOffset = 1000;

// KeyTranslation rows use this row for BREAK, which no mapped button
// presses: the event loop resets the machine for it instead.
constexpr int BreakKeyRow = -2;

// Name to key code, ignoring the case of ASCII letters. An empty (or null)
// name is KeyCodeNothing; a name not in the vocabulary is KeyCodeNone.
int keyname_to_code(const char* name);

// The canonical name of a key code, as written in mapping files: "UNKNOWN"
// for a code without a name. The text lives as long as the program.
const char* keycode_to_name(int code);

// Button name ("A", "R_A", ...) to button code, ignoring case; -1 when
// unknown. START and the stick diagonals have no name.
int buttonname_to_code(const char* name);

// From key codes to matrix positions: the first row whose code matches
// wins; the table ends with a row {-1, -1, -1}.
struct KeyTranslationRow {
    int code;
    int row;
    int column;
};
extern const KeyTranslationRow KeyTranslation[];
extern const int KeyTranslationSize;  // rows, the end row included

// Row and column of code (-1, -1 when it has no row); true when the row is
// a matrix row, false for BREAK and for codes without a row.
bool translate_key(int code, int* row, int* column);

// Presses (or releases) the matrix key of code; codes that reach no matrix
// key, BREAK among them, do nothing.
void press_key_code(bool pressed, int code);

// ---- Button mappings ----------------------------------------------------------

// Button codes of the handheld (SDL joystick buttons); +1000 in the flipped set.
constexpr int ButtonMapSize = 28;

struct ButtonMapEntry {
    int gp2xButton;  // button code
    int key;         // key code
};

// The 28 button-to-key pairs, in their fixed order, starting with the
// built-in defaults.
extern ButtonMapEntry ButtonMap[ButtonMapSize];

// Puts the built-in defaults back (the program itself never does; tests do).
void reset_button_map();

// Sets the key of every entry whose button is gp2xButton.
void apply_mapping(int gp2xButton, int key);

// Key code of a button code as it stands (-1 when the map has no entry).
int get_mapping(int button);

// Key code for a physical button 0-18 under the present orientation.
int get_button_key(int button);

// Keys cached for the buttons at the last mapping-file read.
extern int HeldKeySlots[ButtonMapSize];
void rebuild_held_slots();
void press_held_slot(bool pressed, int slot);
void release_held_keys();        // all 28 slots, slot 0 first
void release_stick_face_keys();  // slots 0-7
