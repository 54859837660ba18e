// The 6502's 256 opcodes as this processor treats them: each one's
// mnemonic, addressing mode, length in bytes, base cost in cycles and
// whether it is documented, one of the undocumented opcodes of the NMOS
// 6502 (carried out; ANE and LXA with the usual constant, cpu.cpp), or
// unsupported (skipped, or reported): the jams, which stop the NMOS
// processor dead.
//
// This table is the one place the opcode set is written. The interpreter's
// cases (cpu.cpp) are the dispatch, and a test runs every opcode through it
// and checks it against this table. The interpreter charges each
// instruction its `cycles` from here, plus what PageCrossAddsCycle and the
// branches add; an unsupported opcode is skipped by its `length`, the bytes
// the NMOS 6502 decodes for it (a jam is the opcode alone), and charged its
// cycles (a jam two: its fetch and the read after it).
#pragma once

#include <array>
#include <cstdint>

enum class AddressingMode : uint8_t {
    Implied,
    Accumulator,
    Immediate,
    ZeroPage,
    ZeroPageX,
    ZeroPageY,
    Relative,
    IndexedIndirect,  // (zp,X)
    IndirectIndexed,  // (zp),Y
    Absolute,
    AbsoluteX,
    AbsoluteY,
    Indirect,  // JMP (abs)
};

enum class OpcodeKind : uint8_t {
    Documented,
    Undocumented,  // not in the manufacturer's list, but carried out
    Unsupported,   // a jam: skipped, or reported (SkipUnsupportedOpcodes)
};

struct Opcode {
    const char* mnemonic;
    AddressingMode mode;
    uint8_t length;  // the opcode and its operand bytes
    uint8_t cycles;  // what the instruction costs, but for the page-crossing
                     // and taken-branch cycles and the 1 MHz stretches
    OpcodeKind kind;
};

// The bytes an instruction in each mode takes, the opcode included.
constexpr int ModeLength(AddressingMode mode)
{
    switch (mode) {
    case AddressingMode::Implied:
    case AddressingMode::Accumulator: return 1;
    case AddressingMode::Absolute:
    case AddressingMode::AbsoluteX:
    case AddressingMode::AbsoluteY:
    case AddressingMode::Indirect: return 3;
    default: return 2;
    }
}

namespace opcode_table {
using M = AddressingMode;
using K = OpcodeKind;
// clang-format off
inline constexpr Opcode Opcodes[256] = {
    /* 00 */ {"BRK", M::Implied, 1, 7, K::Documented},
    /* 01 */ {"ORA", M::IndexedIndirect, 2, 6, K::Documented},
    /* 02 */ {"JAM", M::Implied, 1, 2, K::Unsupported},
    /* 03 */ {"SLO", M::IndexedIndirect, 2, 8, K::Undocumented},
    /* 04 */ {"NOP", M::ZeroPage, 2, 3, K::Undocumented},
    /* 05 */ {"ORA", M::ZeroPage, 2, 3, K::Documented},
    /* 06 */ {"ASL", M::ZeroPage, 2, 5, K::Documented},
    /* 07 */ {"SLO", M::ZeroPage, 2, 5, K::Undocumented},
    /* 08 */ {"PHP", M::Implied, 1, 3, K::Documented},
    /* 09 */ {"ORA", M::Immediate, 2, 2, K::Documented},
    /* 0A */ {"ASL", M::Accumulator, 1, 2, K::Documented},
    /* 0B */ {"ANC", M::Immediate, 2, 2, K::Undocumented},
    /* 0C */ {"NOP", M::Absolute, 3, 4, K::Undocumented},
    /* 0D */ {"ORA", M::Absolute, 3, 4, K::Documented},
    /* 0E */ {"ASL", M::Absolute, 3, 6, K::Documented},
    /* 0F */ {"SLO", M::Absolute, 3, 6, K::Undocumented},
    /* 10 */ {"BPL", M::Relative, 2, 2, K::Documented},
    /* 11 */ {"ORA", M::IndirectIndexed, 2, 5, K::Documented},
    /* 12 */ {"JAM", M::Implied, 1, 2, K::Unsupported},
    /* 13 */ {"SLO", M::IndirectIndexed, 2, 8, K::Undocumented},
    /* 14 */ {"NOP", M::ZeroPageX, 2, 4, K::Undocumented},
    /* 15 */ {"ORA", M::ZeroPageX, 2, 4, K::Documented},
    /* 16 */ {"ASL", M::ZeroPageX, 2, 6, K::Documented},
    /* 17 */ {"SLO", M::ZeroPageX, 2, 6, K::Undocumented},
    /* 18 */ {"CLC", M::Implied, 1, 2, K::Documented},
    /* 19 */ {"ORA", M::AbsoluteY, 3, 4, K::Documented},
    /* 1A */ {"NOP", M::Implied, 1, 2, K::Undocumented},
    /* 1B */ {"SLO", M::AbsoluteY, 3, 7, K::Undocumented},
    /* 1C */ {"NOP", M::AbsoluteX, 3, 4, K::Undocumented},
    /* 1D */ {"ORA", M::AbsoluteX, 3, 4, K::Documented},
    /* 1E */ {"ASL", M::AbsoluteX, 3, 7, K::Documented},
    /* 1F */ {"SLO", M::AbsoluteX, 3, 7, K::Undocumented},
    /* 20 */ {"JSR", M::Absolute, 3, 6, K::Documented},
    /* 21 */ {"AND", M::IndexedIndirect, 2, 6, K::Documented},
    /* 22 */ {"JAM", M::Implied, 1, 2, K::Unsupported},
    /* 23 */ {"RLA", M::IndexedIndirect, 2, 8, K::Undocumented},
    /* 24 */ {"BIT", M::ZeroPage, 2, 3, K::Documented},
    /* 25 */ {"AND", M::ZeroPage, 2, 3, K::Documented},
    /* 26 */ {"ROL", M::ZeroPage, 2, 5, K::Documented},
    /* 27 */ {"RLA", M::ZeroPage, 2, 5, K::Undocumented},
    /* 28 */ {"PLP", M::Implied, 1, 4, K::Documented},
    /* 29 */ {"AND", M::Immediate, 2, 2, K::Documented},
    /* 2A */ {"ROL", M::Accumulator, 1, 2, K::Documented},
    /* 2B */ {"ANC", M::Immediate, 2, 2, K::Undocumented},
    /* 2C */ {"BIT", M::Absolute, 3, 4, K::Documented},
    /* 2D */ {"AND", M::Absolute, 3, 4, K::Documented},
    /* 2E */ {"ROL", M::Absolute, 3, 6, K::Documented},
    /* 2F */ {"RLA", M::Absolute, 3, 6, K::Undocumented},
    /* 30 */ {"BMI", M::Relative, 2, 2, K::Documented},
    /* 31 */ {"AND", M::IndirectIndexed, 2, 5, K::Documented},
    /* 32 */ {"JAM", M::Implied, 1, 2, K::Unsupported},
    /* 33 */ {"RLA", M::IndirectIndexed, 2, 8, K::Undocumented},
    /* 34 */ {"NOP", M::ZeroPageX, 2, 4, K::Undocumented},
    /* 35 */ {"AND", M::ZeroPageX, 2, 4, K::Documented},
    /* 36 */ {"ROL", M::ZeroPageX, 2, 6, K::Documented},
    /* 37 */ {"RLA", M::ZeroPageX, 2, 6, K::Undocumented},
    /* 38 */ {"SEC", M::Implied, 1, 2, K::Documented},
    /* 39 */ {"AND", M::AbsoluteY, 3, 4, K::Documented},
    /* 3A */ {"NOP", M::Implied, 1, 2, K::Undocumented},
    /* 3B */ {"RLA", M::AbsoluteY, 3, 7, K::Undocumented},
    /* 3C */ {"NOP", M::AbsoluteX, 3, 4, K::Undocumented},
    /* 3D */ {"AND", M::AbsoluteX, 3, 4, K::Documented},
    /* 3E */ {"ROL", M::AbsoluteX, 3, 7, K::Documented},
    /* 3F */ {"RLA", M::AbsoluteX, 3, 7, K::Undocumented},
    /* 40 */ {"RTI", M::Implied, 1, 6, K::Documented},
    /* 41 */ {"EOR", M::IndexedIndirect, 2, 6, K::Documented},
    /* 42 */ {"JAM", M::Implied, 1, 2, K::Unsupported},
    /* 43 */ {"SRE", M::IndexedIndirect, 2, 8, K::Undocumented},
    /* 44 */ {"NOP", M::ZeroPage, 2, 3, K::Undocumented},
    /* 45 */ {"EOR", M::ZeroPage, 2, 3, K::Documented},
    /* 46 */ {"LSR", M::ZeroPage, 2, 5, K::Documented},
    /* 47 */ {"SRE", M::ZeroPage, 2, 5, K::Undocumented},
    /* 48 */ {"PHA", M::Implied, 1, 3, K::Documented},
    /* 49 */ {"EOR", M::Immediate, 2, 2, K::Documented},
    /* 4A */ {"LSR", M::Accumulator, 1, 2, K::Documented},
    /* 4B */ {"ALR", M::Immediate, 2, 2, K::Undocumented},
    /* 4C */ {"JMP", M::Absolute, 3, 3, K::Documented},
    /* 4D */ {"EOR", M::Absolute, 3, 4, K::Documented},
    /* 4E */ {"LSR", M::Absolute, 3, 6, K::Documented},
    /* 4F */ {"SRE", M::Absolute, 3, 6, K::Undocumented},
    /* 50 */ {"BVC", M::Relative, 2, 2, K::Documented},
    /* 51 */ {"EOR", M::IndirectIndexed, 2, 5, K::Documented},
    /* 52 */ {"JAM", M::Implied, 1, 2, K::Unsupported},
    /* 53 */ {"SRE", M::IndirectIndexed, 2, 8, K::Undocumented},
    /* 54 */ {"NOP", M::ZeroPageX, 2, 4, K::Undocumented},
    /* 55 */ {"EOR", M::ZeroPageX, 2, 4, K::Documented},
    /* 56 */ {"LSR", M::ZeroPageX, 2, 6, K::Documented},
    /* 57 */ {"SRE", M::ZeroPageX, 2, 6, K::Undocumented},
    /* 58 */ {"CLI", M::Implied, 1, 2, K::Documented},
    /* 59 */ {"EOR", M::AbsoluteY, 3, 4, K::Documented},
    /* 5A */ {"NOP", M::Implied, 1, 2, K::Undocumented},
    /* 5B */ {"SRE", M::AbsoluteY, 3, 7, K::Undocumented},
    /* 5C */ {"NOP", M::AbsoluteX, 3, 4, K::Undocumented},
    /* 5D */ {"EOR", M::AbsoluteX, 3, 4, K::Documented},
    /* 5E */ {"LSR", M::AbsoluteX, 3, 7, K::Documented},
    /* 5F */ {"SRE", M::AbsoluteX, 3, 7, K::Undocumented},
    /* 60 */ {"RTS", M::Implied, 1, 6, K::Documented},
    /* 61 */ {"ADC", M::IndexedIndirect, 2, 6, K::Documented},
    /* 62 */ {"JAM", M::Implied, 1, 2, K::Unsupported},
    /* 63 */ {"RRA", M::IndexedIndirect, 2, 8, K::Undocumented},
    /* 64 */ {"NOP", M::ZeroPage, 2, 3, K::Undocumented},
    /* 65 */ {"ADC", M::ZeroPage, 2, 3, K::Documented},
    /* 66 */ {"ROR", M::ZeroPage, 2, 5, K::Documented},
    /* 67 */ {"RRA", M::ZeroPage, 2, 5, K::Undocumented},
    /* 68 */ {"PLA", M::Implied, 1, 4, K::Documented},
    /* 69 */ {"ADC", M::Immediate, 2, 2, K::Documented},
    /* 6A */ {"ROR", M::Accumulator, 1, 2, K::Documented},
    /* 6B */ {"ARR", M::Immediate, 2, 2, K::Undocumented},
    /* 6C */ {"JMP", M::Indirect, 3, 5, K::Documented},
    /* 6D */ {"ADC", M::Absolute, 3, 4, K::Documented},
    /* 6E */ {"ROR", M::Absolute, 3, 6, K::Documented},
    /* 6F */ {"RRA", M::Absolute, 3, 6, K::Undocumented},
    /* 70 */ {"BVS", M::Relative, 2, 2, K::Documented},
    /* 71 */ {"ADC", M::IndirectIndexed, 2, 5, K::Documented},
    /* 72 */ {"JAM", M::Implied, 1, 2, K::Unsupported},
    /* 73 */ {"RRA", M::IndirectIndexed, 2, 8, K::Undocumented},
    /* 74 */ {"NOP", M::ZeroPageX, 2, 4, K::Undocumented},
    /* 75 */ {"ADC", M::ZeroPageX, 2, 4, K::Documented},
    /* 76 */ {"ROR", M::ZeroPageX, 2, 6, K::Documented},
    /* 77 */ {"RRA", M::ZeroPageX, 2, 6, K::Undocumented},
    /* 78 */ {"SEI", M::Implied, 1, 2, K::Documented},
    /* 79 */ {"ADC", M::AbsoluteY, 3, 4, K::Documented},
    /* 7A */ {"NOP", M::Implied, 1, 2, K::Undocumented},
    /* 7B */ {"RRA", M::AbsoluteY, 3, 7, K::Undocumented},
    /* 7C */ {"NOP", M::AbsoluteX, 3, 4, K::Undocumented},
    /* 7D */ {"ADC", M::AbsoluteX, 3, 4, K::Documented},
    /* 7E */ {"ROR", M::AbsoluteX, 3, 7, K::Documented},
    /* 7F */ {"RRA", M::AbsoluteX, 3, 7, K::Undocumented},
    /* 80 */ {"NOP", M::Immediate, 2, 2, K::Undocumented},
    /* 81 */ {"STA", M::IndexedIndirect, 2, 6, K::Documented},
    /* 82 */ {"NOP", M::Immediate, 2, 2, K::Undocumented},
    /* 83 */ {"SAX", M::IndexedIndirect, 2, 6, K::Undocumented},
    /* 84 */ {"STY", M::ZeroPage, 2, 3, K::Documented},
    /* 85 */ {"STA", M::ZeroPage, 2, 3, K::Documented},
    /* 86 */ {"STX", M::ZeroPage, 2, 3, K::Documented},
    /* 87 */ {"SAX", M::ZeroPage, 2, 3, K::Undocumented},
    /* 88 */ {"DEY", M::Implied, 1, 2, K::Documented},
    /* 89 */ {"NOP", M::Immediate, 2, 2, K::Undocumented},
    /* 8A */ {"TXA", M::Implied, 1, 2, K::Documented},
    /* 8B */ {"ANE", M::Immediate, 2, 2, K::Undocumented},
    /* 8C */ {"STY", M::Absolute, 3, 4, K::Documented},
    /* 8D */ {"STA", M::Absolute, 3, 4, K::Documented},
    /* 8E */ {"STX", M::Absolute, 3, 4, K::Documented},
    /* 8F */ {"SAX", M::Absolute, 3, 4, K::Undocumented},
    /* 90 */ {"BCC", M::Relative, 2, 2, K::Documented},
    /* 91 */ {"STA", M::IndirectIndexed, 2, 6, K::Documented},
    /* 92 */ {"JAM", M::Implied, 1, 2, K::Unsupported},
    /* 93 */ {"SHA", M::IndirectIndexed, 2, 6, K::Undocumented},
    /* 94 */ {"STY", M::ZeroPageX, 2, 4, K::Documented},
    /* 95 */ {"STA", M::ZeroPageX, 2, 4, K::Documented},
    /* 96 */ {"STX", M::ZeroPageY, 2, 4, K::Documented},
    /* 97 */ {"SAX", M::ZeroPageY, 2, 4, K::Undocumented},
    /* 98 */ {"TYA", M::Implied, 1, 2, K::Documented},
    /* 99 */ {"STA", M::AbsoluteY, 3, 5, K::Documented},
    /* 9A */ {"TXS", M::Implied, 1, 2, K::Documented},
    /* 9B */ {"TAS", M::AbsoluteY, 3, 5, K::Undocumented},
    /* 9C */ {"SHY", M::AbsoluteX, 3, 5, K::Undocumented},
    /* 9D */ {"STA", M::AbsoluteX, 3, 5, K::Documented},
    /* 9E */ {"SHX", M::AbsoluteY, 3, 5, K::Undocumented},
    /* 9F */ {"SHA", M::AbsoluteY, 3, 5, K::Undocumented},
    /* A0 */ {"LDY", M::Immediate, 2, 2, K::Documented},
    /* A1 */ {"LDA", M::IndexedIndirect, 2, 6, K::Documented},
    /* A2 */ {"LDX", M::Immediate, 2, 2, K::Documented},
    /* A3 */ {"LAX", M::IndexedIndirect, 2, 6, K::Undocumented},
    /* A4 */ {"LDY", M::ZeroPage, 2, 3, K::Documented},
    /* A5 */ {"LDA", M::ZeroPage, 2, 3, K::Documented},
    /* A6 */ {"LDX", M::ZeroPage, 2, 3, K::Documented},
    /* A7 */ {"LAX", M::ZeroPage, 2, 3, K::Undocumented},
    /* A8 */ {"TAY", M::Implied, 1, 2, K::Documented},
    /* A9 */ {"LDA", M::Immediate, 2, 2, K::Documented},
    /* AA */ {"TAX", M::Implied, 1, 2, K::Documented},
    /* AB */ {"LXA", M::Immediate, 2, 2, K::Undocumented},
    /* AC */ {"LDY", M::Absolute, 3, 4, K::Documented},
    /* AD */ {"LDA", M::Absolute, 3, 4, K::Documented},
    /* AE */ {"LDX", M::Absolute, 3, 4, K::Documented},
    /* AF */ {"LAX", M::Absolute, 3, 4, K::Undocumented},
    /* B0 */ {"BCS", M::Relative, 2, 2, K::Documented},
    /* B1 */ {"LDA", M::IndirectIndexed, 2, 5, K::Documented},
    /* B2 */ {"JAM", M::Implied, 1, 2, K::Unsupported},
    /* B3 */ {"LAX", M::IndirectIndexed, 2, 5, K::Undocumented},
    /* B4 */ {"LDY", M::ZeroPageX, 2, 4, K::Documented},
    /* B5 */ {"LDA", M::ZeroPageX, 2, 4, K::Documented},
    /* B6 */ {"LDX", M::ZeroPageY, 2, 4, K::Documented},
    /* B7 */ {"LAX", M::ZeroPageY, 2, 4, K::Undocumented},
    /* B8 */ {"CLV", M::Implied, 1, 2, K::Documented},
    /* B9 */ {"LDA", M::AbsoluteY, 3, 4, K::Documented},
    /* BA */ {"TSX", M::Implied, 1, 2, K::Documented},
    /* BB */ {"LAS", M::AbsoluteY, 3, 4, K::Undocumented},
    /* BC */ {"LDY", M::AbsoluteX, 3, 4, K::Documented},
    /* BD */ {"LDA", M::AbsoluteX, 3, 4, K::Documented},
    /* BE */ {"LDX", M::AbsoluteY, 3, 4, K::Documented},
    /* BF */ {"LAX", M::AbsoluteY, 3, 4, K::Undocumented},
    /* C0 */ {"CPY", M::Immediate, 2, 2, K::Documented},
    /* C1 */ {"CMP", M::IndexedIndirect, 2, 6, K::Documented},
    /* C2 */ {"NOP", M::Immediate, 2, 2, K::Undocumented},
    /* C3 */ {"DCP", M::IndexedIndirect, 2, 8, K::Undocumented},
    /* C4 */ {"CPY", M::ZeroPage, 2, 3, K::Documented},
    /* C5 */ {"CMP", M::ZeroPage, 2, 3, K::Documented},
    /* C6 */ {"DEC", M::ZeroPage, 2, 5, K::Documented},
    /* C7 */ {"DCP", M::ZeroPage, 2, 5, K::Undocumented},
    /* C8 */ {"INY", M::Implied, 1, 2, K::Documented},
    /* C9 */ {"CMP", M::Immediate, 2, 2, K::Documented},
    /* CA */ {"DEX", M::Implied, 1, 2, K::Documented},
    /* CB */ {"SBX", M::Immediate, 2, 2, K::Undocumented},
    /* CC */ {"CPY", M::Absolute, 3, 4, K::Documented},
    /* CD */ {"CMP", M::Absolute, 3, 4, K::Documented},
    /* CE */ {"DEC", M::Absolute, 3, 6, K::Documented},
    /* CF */ {"DCP", M::Absolute, 3, 6, K::Undocumented},
    /* D0 */ {"BNE", M::Relative, 2, 2, K::Documented},
    /* D1 */ {"CMP", M::IndirectIndexed, 2, 5, K::Documented},
    /* D2 */ {"JAM", M::Implied, 1, 2, K::Unsupported},
    /* D3 */ {"DCP", M::IndirectIndexed, 2, 8, K::Undocumented},
    /* D4 */ {"NOP", M::ZeroPageX, 2, 4, K::Undocumented},
    /* D5 */ {"CMP", M::ZeroPageX, 2, 4, K::Documented},
    /* D6 */ {"DEC", M::ZeroPageX, 2, 6, K::Documented},
    /* D7 */ {"DCP", M::ZeroPageX, 2, 6, K::Undocumented},
    /* D8 */ {"CLD", M::Implied, 1, 2, K::Documented},
    /* D9 */ {"CMP", M::AbsoluteY, 3, 4, K::Documented},
    /* DA */ {"NOP", M::Implied, 1, 2, K::Undocumented},
    /* DB */ {"DCP", M::AbsoluteY, 3, 7, K::Undocumented},
    /* DC */ {"NOP", M::AbsoluteX, 3, 4, K::Undocumented},
    /* DD */ {"CMP", M::AbsoluteX, 3, 4, K::Documented},
    /* DE */ {"DEC", M::AbsoluteX, 3, 7, K::Documented},
    /* DF */ {"DCP", M::AbsoluteX, 3, 7, K::Undocumented},
    /* E0 */ {"CPX", M::Immediate, 2, 2, K::Documented},
    /* E1 */ {"SBC", M::IndexedIndirect, 2, 6, K::Documented},
    /* E2 */ {"NOP", M::Immediate, 2, 2, K::Undocumented},
    /* E3 */ {"ISC", M::IndexedIndirect, 2, 8, K::Undocumented},
    /* E4 */ {"CPX", M::ZeroPage, 2, 3, K::Documented},
    /* E5 */ {"SBC", M::ZeroPage, 2, 3, K::Documented},
    /* E6 */ {"INC", M::ZeroPage, 2, 5, K::Documented},
    /* E7 */ {"ISC", M::ZeroPage, 2, 5, K::Undocumented},
    /* E8 */ {"INX", M::Implied, 1, 2, K::Documented},
    /* E9 */ {"SBC", M::Immediate, 2, 2, K::Documented},
    /* EA */ {"NOP", M::Implied, 1, 2, K::Documented},
    /* EB */ {"SBC", M::Immediate, 2, 2, K::Undocumented},
    /* EC */ {"CPX", M::Absolute, 3, 4, K::Documented},
    /* ED */ {"SBC", M::Absolute, 3, 4, K::Documented},
    /* EE */ {"INC", M::Absolute, 3, 6, K::Documented},
    /* EF */ {"ISC", M::Absolute, 3, 6, K::Undocumented},
    /* F0 */ {"BEQ", M::Relative, 2, 2, K::Documented},
    /* F1 */ {"SBC", M::IndirectIndexed, 2, 5, K::Documented},
    /* F2 */ {"JAM", M::Implied, 1, 2, K::Unsupported},
    /* F3 */ {"ISC", M::IndirectIndexed, 2, 8, K::Undocumented},
    /* F4 */ {"NOP", M::ZeroPageX, 2, 4, K::Undocumented},
    /* F5 */ {"SBC", M::ZeroPageX, 2, 4, K::Documented},
    /* F6 */ {"INC", M::ZeroPageX, 2, 6, K::Documented},
    /* F7 */ {"ISC", M::ZeroPageX, 2, 6, K::Undocumented},
    /* F8 */ {"SED", M::Implied, 1, 2, K::Documented},
    /* F9 */ {"SBC", M::AbsoluteY, 3, 4, K::Documented},
    /* FA */ {"NOP", M::Implied, 1, 2, K::Undocumented},
    /* FB */ {"ISC", M::AbsoluteY, 3, 7, K::Undocumented},
    /* FC */ {"NOP", M::AbsoluteX, 3, 4, K::Undocumented},
    /* FD */ {"SBC", M::AbsoluteX, 3, 4, K::Documented},
    /* FE */ {"INC", M::AbsoluteX, 3, 7, K::Documented},
    /* FF */ {"ISC", M::AbsoluteX, 3, 7, K::Undocumented},
};
// clang-format on

constexpr bool LengthsFollowModes()
{
    for (const Opcode& op : Opcodes)
        if (op.length != ModeLength(op.mode))
            return false;
    return true;
}
static_assert(LengthsFollowModes(), "an opcode's length is its mode's");

constexpr std::array<uint8_t, 256> CycleColumn()
{
    std::array<uint8_t, 256> cycles{};
    for (int i = 0; i < 256; ++i)
        cycles[i] = Opcodes[i].cycles;
    return cycles;
}
}  // namespace opcode_table

using opcode_table::Opcodes;

// The cycles column alone, packed a byte an opcode for the interpreter's
// charge after each fetch.
inline constexpr std::array<uint8_t, 256> CycleTable = opcode_table::CycleColumn();

namespace opcode_table {
constexpr bool SameName(const char* a, const char* b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}
}  // namespace opcode_table

// An indexed read (abs,X, abs,Y, (zp),Y) takes one cycle more when the index
// carries into the address's high byte: the processor first reads at the
// address before the carry, then at the right one. Stores and
// read-modify-write instructions in those modes always take that cycle, so
// it is in their base count. The taken branches' cycles (one, and one more
// across a page) are the interpreter's.
constexpr bool PageCrossAddsCycle(uint8_t opcode)
{
    using opcode_table::SameName;
    const Opcode& op = Opcodes[opcode];
    if (op.kind == OpcodeKind::Unsupported)
        return false;
    if (op.mode != AddressingMode::AbsoluteX && op.mode != AddressingMode::AbsoluteY &&
        op.mode != AddressingMode::IndirectIndexed)
        return false;
    for (const char* reader : {"LDA", "LDX", "LDY", "EOR", "AND", "ORA", "ADC", "SBC", "CMP",
                               "LAX", "LAS", "NOP"})
        if (SameName(op.mnemonic, reader))
            return true;
    return false;
}

constexpr bool IsUnsupportedOpcode(uint8_t opcode)
{
    return Opcodes[opcode].kind == OpcodeKind::Unsupported;
}

// The operand bytes skipped after an unsupported opcode (none for the jams).
constexpr int UnsupportedOperandBytes(uint8_t opcode) { return Opcodes[opcode].length - 1; }
