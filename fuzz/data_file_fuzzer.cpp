// A data file of any bytes, opened as the item master. A file that is not
// one of ours is refused on open; a damaged one may end in a failure (which
// the program shows before it ends) but never in a crash; and a file that
// the thorough check finds sound opens, walks record by record with the
// record length and key of its definition, and takes an insert, an update
// and a delete.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/data_files.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "recman/check.h"
#include "require.h"
#include "scratch_directory.h"

namespace {

namespace fs = std::filesystem;

bool sound_item_master(const inv::recman::FileReport& report) {
  using Layout = inv::data::Layout<inv::data::ItemRecord>;
  const auto& d = report.definition;
  return report.status == inv::recman::kOk && report.faults.empty() && d.record_length == int{Layout::length} &&
         d.key_offset == 0 && d.key_length == int{Layout::key_length} && d.duplicates == Layout::duplicates;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace inv;
  // One directory for the whole run, emptied before every input.
  static const fuzz::ScratchDirectory work;
  const std::string& directory = work.path();
  for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path());
  const std::string path = directory + "/MQINVMAS.DAT";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_REQUIRE(static_cast<bool>(out));
  }

  const recman::FileReport report = recman::check_data_file(path);
  const bool sound = sound_item_master(report);

  platform::DirectoryFiles files(directory);
  recman::RecordManager manager(files);
  data::DataFiles records(manager);
  auto& items = records.items;
  try {
    const recman::Status opened = records.open(items);
    if (sound) FUZZ_REQUIRE(opened == recman::kOk);
    if (opened == recman::kOk) {
      std::int64_t walked = 0;
      for (recman::Status status = records.get_first(items); status == 0 && walked < 10000;
           status = records.get_next(items)) {
        FUZZ_REQUIRE(items.data_length == items.record_length);
        // Opening checks a file only cheaply: a key that disagrees with its
        // record's bytes is for the thorough check to find.
        if (sound) FUZZ_REQUIRE(std::equal(items.key.begin(), items.key.end(), items.buffer.begin()));
        ++walked;
      }
      if (sound && walked < 10000) FUZZ_REQUIRE(walked == report.records);

      // A damaged file may take the insert and lose it; a sound one may not.
      items.working = data::ItemRecord{};
      items.working.item_no =
          "\xFE"
          "FUZZED ITEM";
      items.working.on_hand = 1;
      const bool present = records.get_equal(items, items.working.item_no) == recman::kOk;
      items.store_all();
      const recman::Status inserted = present ? recman::kDuplicateKey : records.insert(items);
      if (sound && !present) {
        FUZZ_REQUIRE(inserted == recman::kOk);
        FUZZ_REQUIRE(records.get_equal(items, items.working.item_no) == recman::kOk);
        items.working.on_hand = 2;
        items.store(&data::ItemRecord::on_hand);
        FUZZ_REQUIRE(records.update(items) == recman::kOk);
        FUZZ_REQUIRE(records.get_equal(items, items.working.item_no) == recman::kOk);
        FUZZ_REQUIRE(items.record().on_hand == 2);
        FUZZ_REQUIRE(records.remove(items) == recman::kOk);
        FUZZ_REQUIRE(records.get_equal(items, items.working.item_no) != recman::kOk);
      } else if (inserted == recman::kOk && records.get_equal(items, items.working.item_no) == recman::kOk) {
        records.update(items);
        records.remove(items);
      }
    }
  } catch (const platform::Failure&) {
    FUZZ_REQUIRE(!sound);
  }
  records.close(items);
  records.stop();
  return 0;
}
