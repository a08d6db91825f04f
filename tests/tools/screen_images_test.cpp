// The eighteen screen images as the build made them: their format, the rows
// left to the program, every field blank and labelled where the form engine
// puts it, the menus' choices and each form's key help.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "data/screens.h"
#include "forms/engine.h"
#include "forms/field_def.h"
#include "platform/files.h"
#include "platform/video.h"
#include "scrc/screen_image.h"
#include "scrc/screen_source.h"

namespace inv {
namespace {

constexpr int kScreens = 18;

class Image {
 public:
  explicit Image(int screen) : name_(forms::catalogue(screen).name) {
    platform::DirectoryFiles files(INVENTORY_SCREEN_DIR);
    platform::FileRead read = files.read(name_ + ".SCR");
    EXPECT_EQ(read.failure, 0) << name_ << ".SCR not built";
    file_ = std::move(read.bytes);
    cells_ = file_;
    cells_.resize(std::max<std::size_t>(file_.size(), scrc::kHeaderBytes + platform::kVideoBytes));
  }
  const std::string& name() const { return name_; }
  const std::string& file() const { return file_; }

  unsigned char ch(int row, int column) const { return static_cast<unsigned char>(cells_[offset(row, column)]); }
  unsigned char attr(int row, int column) const { return static_cast<unsigned char>(cells_[offset(row, column) + 1]); }
  bool blank(int row, int column) const { return ch(row, column) == ' ' || ch(row, column) == 0; }
  // The characters of columns first to last of a row.
  std::string text(int row, int first = 1, int last = platform::kColumns) const {
    std::string out;
    for (int column = first; column <= last; ++column) out += static_cast<char>(ch(row, column));
    return out;
  }
  bool shows(const std::string& words) const {
    for (int row = 1; row <= platform::kRows; ++row) {
      if (text(row).find(words) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static std::size_t offset(int row, int column) {
    return scrc::kHeaderBytes + static_cast<std::size_t>(((row - 1) * platform::kColumns + column - 1) * 2);
  }
  std::string name_;
  std::string file_;
  std::string cells_;  // the file, long enough for every cell even when it is not
};

int letters(const std::string& text) {
  return static_cast<int>(
      std::count_if(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }));
}

TEST(ScreenImages, EachIsOneFullScreenWithTheHeaderOfTheFormat) {
  for (int screen = 1; screen <= kScreens; ++screen) {
    const Image image(screen);
    const std::string& name = image.name();
    const std::string& file = image.file();
    ASSERT_TRUE(file.size() == 4007 || file.size() == 4008) << name << ": " << file.size() << " bytes";
    EXPECT_EQ(file.substr(0, 7), std::string("\xFD\x00\xB8\x00\x00\xA0\x0F", 7)) << name;
    if (file.size() == 4008) {
      EXPECT_EQ(file.back(), '\x1A') << name;
    }
  }
}

TEST(ScreenImages, RowsThatBelongToTheProgramAreBlank) {
  // Row 25 holds the form engine's messages on every screen; the delete
  // question is printed at column 27 of row 24, or row 22 on the item form,
  // and its answer is echoed after it; the message box takes rows 20 to 23,
  // columns 24 to 56, over the purchase and sale change forms.
  struct Area {
    int screen, row, first, last;
  };
  std::vector<Area> areas = {
      {forms::kMqinvcge, 22, 27, 54},
      {forms::kPurcge, 24, 27, 54},
      {forms::kSalcge, 24, 27, 54},
      {forms::kSuplcge, 24, 27, 54},
  };
  for (int row = 20; row <= 23; ++row) {
    areas.push_back({forms::kPurcge, row, 24, 56});
    areas.push_back({forms::kSalcge, row, 24, 56});
  }
  for (int screen = 1; screen <= kScreens; ++screen) areas.push_back({screen, 25, 1, 80});
  for (const Area& area : areas) {
    const Image image(area.screen);
    for (int column = area.first; column <= area.last; ++column) {
      EXPECT_TRUE(image.blank(area.row, column)) << image.name() << " row " << area.row << " column " << column;
      EXPECT_EQ(image.attr(area.row, column) >> 4, 0) << image.name() << " row " << area.row << " column " << column;
    }
  }
}

TEST(ScreenImages, EveryFieldIsBlankInItsColoursWithALabelBesideOrAbove) {
  for (int screen = 1; screen <= kScreens; ++screen) {
    const Image image(screen);
    const auto fields = data::screen_fields(screen);
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const forms::FieldDef& field = fields[f];
      const std::string where = image.name() + " field " + std::to_string(f + 1);
      const int last = field.column + field.length - 1;
      ASSERT_LE(last, platform::kColumns) << where;
      for (int column = field.column; column <= last; ++column) {
        EXPECT_TRUE(image.blank(field.row, column)) << where << " column " << column;
        EXPECT_EQ(image.attr(field.row, column), platform::attribute(field.foreground, field.background))
            << where << " column " << column;
      }
      // A label to the left belongs to this field only up to the end of the
      // field before it on the same row.
      int from = 1;
      for (const forms::FieldDef& other : fields) {
        const int other_last = other.column + other.length - 1;
        if (other.row == field.row && other_last < field.column) from = std::max(from, other_last + 1);
      }
      const bool beside = field.column > from && letters(image.text(field.row, from, field.column - 1)) >= 2;
      const bool above = field.row > 1 && letters(image.text(field.row - 1, field.column, last)) >= 2;
      EXPECT_TRUE(beside || above) << where << " has no label";
    }
  }
}

TEST(ScreenImages, MenusListEveryChoiceBesideTheChoiceField) {
  const struct {
    int screen;
    std::vector<std::string> choices;
  } menus[] = {
      {forms::kInvmain,
       {"1.  Purchases", "2.  Sales", "3.  Inventory", "4.  Suppliers", "5.  On-Order Entries", "6.  Period Processing",
        "7.  Exit"}},
      {forms::kPurmenu,
       {"1.  Purchases Entry", "2.  Purchase Changes", "3.  Purchases Report", "4.  Process Purchases",
        "5.  Main Menu"}},
      {forms::kInvmenu,
       {"1.  Item Entries", "2.  Price Changes", "3.  Price Factors", "4.  Sales-to-Date Changes",
        "5.  Inventory Report", "6.  Inventory Minimum Report", "7.  Inventory Listing", "8.  Inventory On-Hand Report",
        "9.  Main Menu"}},
      {forms::kSalmenu,
       {"1.  Sales Entry", "2.  Sale Changes", "3.  Sales Report", "4.  Process Sales", "5.  Main Menu"}},
  };
  for (const auto& menu : menus) {
    const Image image(menu.screen);
    for (const std::string& choice : menu.choices) EXPECT_TRUE(image.shows(choice)) << image.name() << ": " << choice;
    // No choice the menu does not take.
    EXPECT_FALSE(image.shows(std::to_string(menu.choices.size() + 1) + ".  ")) << image.name();
    const forms::FieldDef& field = data::screen_fields(menu.screen)[0];
    EXPECT_EQ(image.text(field.row, field.column - 9, field.column - 1), "Choice:  ") << image.name();
  }
}

TEST(ScreenImages, FormsShowTheKeysThatActOnThem) {
  const struct {
    int screen;
    std::vector<std::string> keys;
  } forms_keys[] = {
      {forms::kMqinvins, {"F10 = Save", "Esc = Inventory Menu"}},
      {forms::kMqinvcge, {"F10 = Save", "F4 = Delete", "Esc = Inventory Menu"}},
      {forms::kInvitem, {"Esc = Inventory Menu"}},
      {forms::kInvmenu, {"Esc = Main Menu"}},
      {forms::kPurins, {"F10 = Save", "Esc = Abandon"}},
      {forms::kPurcge, {"F10 = Save", "F6 = Next", "F4 = Delete", "Esc = Abandon"}},
      {forms::kSalins, {"F10 = Save", "Esc = Abandon"}},
      {forms::kSalcge, {"F10 = Save", "F6 = Next", "F4 = Delete", "Esc = Abandon"}},
      {forms::kInvonrd, {"Enter = Add to Order", "Esc = Abandon", "F10 = Main Menu"}},
      {forms::kInvprcg, {"F10 = Save", "F8 = Abandon", "Esc = Inventory Menu"}},
      {forms::kSalhist, {"F10 = Save", "F8 = Abandon", "Esc = Inventory Menu"}},
      {forms::kInvpcnt, {"Enter = Accept", "Esc = Cancel"}},
      {forms::kInvptax, {"Enter = Accept", "Esc = Cancel"}},
      {forms::kSuplins, {"F10 = Save", "Esc = Abandon"}},
      {forms::kSuplcge, {"F10 = Save", "F4 = Delete", "Esc or F6 = Abandon"}},
  };
  for (const auto& form : forms_keys) {
    const Image image(form.screen);
    for (const std::string& key : form.keys) EXPECT_TRUE(image.shows(key)) << image.name() << ": " << key;
  }
  // Keys that would mislead: only F10 saves an item, F10 cancels the two
  // settings screens, F6 on a new sale or supplier first asks for the
  // required field, and only the change forms step to the next record.
  EXPECT_FALSE(Image(forms::kMqinvins).shows("Enter ="));
  EXPECT_FALSE(Image(forms::kInvpcnt).shows("F10"));
  EXPECT_FALSE(Image(forms::kInvptax).shows("F10"));
  EXPECT_FALSE(Image(forms::kSalins).shows("F6"));
  EXPECT_FALSE(Image(forms::kSuplins).shows("F6"));
  EXPECT_FALSE(Image(forms::kSuplcge).shows("F6 = Next"));
  // The tax-rate screen divides only a rate above 1 by 100.
  EXPECT_TRUE(Image(forms::kInvptax).shows("1 is 100 %"));
}

TEST(ScreenImages, DumpAndCompileBackToTheSameBytes) {
  for (int screen = 1; screen <= kScreens; ++screen) {
    const Image image(screen);
    const std::string dumped = scrc::write_source(scrc::decode_image(image.file()));
    EXPECT_EQ(scrc::encode_image(scrc::parse_source(dumped, image.name())), image.file()) << image.name();
  }
}

TEST(ScreenSources, OneSourcePerScreenOfTheCatalogue) {
  std::set<std::string> sources;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(INVENTORY_SOURCE_DIR) + "/screens")) {
    if (entry.path().extension() == ".txt" && entry.path().filename() != "CMakeLists.txt") {
      sources.insert(entry.path().stem().string());
    }
  }
  std::set<std::string> names;
  for (int screen = 1; screen <= kScreens; ++screen) names.insert(forms::catalogue(screen).name);
  EXPECT_EQ(sources, names);
}

}  // namespace
}  // namespace inv
