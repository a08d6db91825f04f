/*
 * Turns a screen number into its row of a constant table. The row's place is the only link to the
 * number, so the rows must keep the order of the Screen enumeration.
 */
#include <array>
#include <stdexcept>
#include <string>

#include "forms/engine.h"

namespace inv::forms {
namespace {

// A row left out would still compile: the entries after it would move up one screen and the last
// would have a null name.
constexpr std::array<CatalogueEntry, kLastScreen> kCatalogue = {{
    {"MQINVINS", 0, 0},
    {"MQINVCGE", 0, 0},
    {"INVMAIN", 0, 0},
    {"INVMENU", 0, 0},
    {"INVITEM", 0, 0},
    {"PURMENU", 0, 0},
    {"SALMENU", 0, 0},
    {"SALINS", 0, 0},
    {"SALCGE", 0, 0},
    {"PURINS", 0, 0},
    {"PURCGE", 0, 0},
    {"INVONRD", 0, 0},
    {"INVPRCG", 0, 0},
    {"INVPCNT", 0, 0},
    {"INVPTAX", 0, 0},
    {"SALHIST", 0, 0},
    {"SUPLINS", 0, 0},
    {"SUPLCGE", 0, 0},
}};

}  // namespace

const CatalogueEntry& catalogue(int screen) {
  // Past this check the index runs from 0 (screen 1) to 17 (screen 18).
  if (screen < kFirstScreen || screen > kLastScreen) throw std::out_of_range("no screen " + std::to_string(screen));
  return kCatalogue[static_cast<std::size_t>(screen - 1)];
}

}  // namespace inv::forms
