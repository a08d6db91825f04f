#include <array>
#include <stdexcept>
#include <string>

#include "forms/engine.h"

namespace inv::forms {
namespace {

constexpr std::array<CatalogueEntry, kLastScreen> kCatalogue = {{
    {"MQINVINS", 18, 0, 0},
    {"MQINVCGE", 18, 0, 0},
    {"INVMAIN", 1, 0, 0},
    {"INVMENU", 1, 0, 0},
    {"INVITEM", 1, 0, 0},
    {"PURMENU", 1, 0, 0},
    {"SALMENU", 1, 0, 0},
    {"SALINS", 7, 0, 0},
    {"SALCGE", 6, 0, 0},
    {"PURINS", 7, 0, 0},
    {"PURCGE", 6, 0, 0},
    {"INVONRD", 5, 0, 0},
    {"INVPRCG", 5, 0, 0},
    {"INVPCNT", 2, 0, 0},
    {"INVPTAX", 1, 0, 0},
    {"SALHIST", 5, 0, 0},
    {"SUPLINS", 6, 0, 0},
    {"SUPLCGE", 6, 0, 0},
}};

}  // namespace

const CatalogueEntry& catalogue(int screen) {
  if (screen < kFirstScreen || screen > kLastScreen) throw std::out_of_range("no screen " + std::to_string(screen));
  return kCatalogue[static_cast<std::size_t>(screen - 1)];
}

}  // namespace inv::forms
