/*
 * Converts between the program's key codes and their printable names using one fixed table. Both
 * directions do a linear search and return the first match. An unknown code gives the first
 * entry's name, "None", and an unknown name gives KEY_NONE.
 */
#include "skin/elements/input.h"

#include <array>

namespace threadly {
namespace {

// Pairs a key code with the name that logs print and that "bind_key" attributes use.
struct KeyNameEntry {
    std::uint32_t code;
    std::u16string_view name;
};

// In code order except that "*" and "#" follow "CALL_END", as the log has always
// listed them.
constexpr std::array<KeyNameEntry, kKeyCodeCount> kKeyNames = {{
    {0, u"None"},       {1, u"Shift"},      {2, u"Ctrl"},         {3, u"Alt"},        {4, u"Left"},
    {5, u"Right"},      {6, u"Up"},         {7, u"Down"},         {8, u"Esc"},        {9, u"Enter"},
    {10, u"Space"},     {11, u"Backspace"}, {12, u"Del"},         {13, u"Insert"},    {14, u"Home"},
    {15, u"End"},       {16, u"PageDown"},  {17, u"PageUp"},      {18, u"Tab"},       {19, u"ContextMenu"},
    {20, u"A"},         {21, u"B"},         {22, u"C"},           {23, u"D"},         {24, u"E"},
    {25, u"F"},         {26, u"G"},         {27, u"H"},           {28, u"I"},         {29, u"J"},
    {30, u"K"},         {31, u"L"},         {32, u"M"},           {33, u"N"},         {34, u"O"},
    {35, u"P"},         {36, u"Q"},         {37, u"R"},           {38, u"S"},         {39, u"T"},
    {40, u"U"},         {41, u"V"},         {42, u"W"},           {43, u"X"},         {44, u"Y"},
    {45, u"Z"},         {46, u"0"},         {47, u"1"},           {48, u"2"},         {49, u"3"},
    {50, u"4"},         {51, u"5"},         {52, u"6"},           {53, u"7"},         {54, u"8"},
    {55, u"9"},         {58, u"CALL_MAKE"}, {59, u"CALL_END"},    {56, u"*"},         {57, u"#"},
    {60, u"SLIDE"},     {61, u"SOFT_LEFT"}, {62, u"SOFT_RIGHT"},  {63, u"VOLUME_UP"}, {64, u"VOLUME_DOWN"},
    {65, u"+"},         {66, u"-"},         {67, u"."},           {68, u"/"},
}};

}  // namespace

// The table is searched rather than indexed because entry order is not code order: codes 56 and 57
// come after 59.
std::u16string_view key_name(std::uint32_t code) {
    for (const KeyNameEntry& entry : kKeyNames)
        if (entry.code == code) return entry.name;
    // Entry 0 is code 0, so an unknown code reads the same as KEY_NONE.
    return kKeyNames[0].name;
}

std::uint32_t key_code_of_name(std::u16string_view name) {
    for (const KeyNameEntry& entry : kKeyNames)
        if (entry.name == name) return entry.code;
    return KEY_NONE;
}

}  // namespace threadly
