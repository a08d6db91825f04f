// invdata check [DIR]: every data file examined through and through.
#include "recman/check.h"

#include <iostream>

#include "commands.h"
#include "data/data_files.h"
#include "data/file_check.h"
#include "data_store.h"
#include "file_kinds.h"
#include "open_directory.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "progress_line.h"

namespace inv::invdata {
namespace {

// Prints what was found in one file; false when anything is wrong with it.
bool check_file(const FileKind& kind, const data::StoreOpener& open_store) {
  // The result is declared outside the block so that it outlives the progress line, whose
  // destructor has run before the first word of the result is printed.
  data::CheckedFile checked;
  {
    // The store's own check comes first.
    ProgressLine line(std::string(kind.file_name) + ": checking the store", -1);
    // A view and not a copy: the stage names handed to the callback must stay alive from one call
    // to the next.
    std::string_view stage = "store";
    checked = data::check_data_file(open_store, {kind.file_name, kind.definition},
                                    [&](std::string_view now, std::int64_t, std::int64_t total) {
                                      // While the stage name stays the same the line only steps. A
                                      // new name restarts it with that stage's total, and the
                                      // first stage runs under the total of -1 given above.
                                      if (now == stage) return line.step();
                                      stage = now;
                                      line.restart(std::string(kind.file_name) + " records", total);
                                    });
  }
  recman::FileReport& report = checked.report;
  std::cout << kind.file_name << ": ";
  switch (report.status) {
    case recman::kOk:
      // Faults are put in reading order: the definition first, then the store's own, then those of
      // the entries. A wrong definition with one store fault and two entry faults prints "4
      // faults" and the definition on top.
      if (!checked.right_definition) {
        report.faults.insert(report.faults.begin(), "definition: " + describe(report.definition) + " where " +
                                                        kind.contents + " need " + describe(kind.definition));
      }
      report.faults.insert(report.faults.end(), checked.entry_faults.begin(), checked.entry_faults.end());
      std::cout << report.records << " records, " << describe(report.definition);
      // A file without its text index can still count as having the right definition. This is then
      // a remark on the line and not a fault, so the file can still be called sound.
      if (checked.right_definition && report.definition.text_length == 0 && kind.definition.text_length > 0) {
        std::cout << ", no text index yet (the program adds it when it opens the file)";
      }
      break;
    case recman::kFileNotFound: std::cout << "missing"; break;
    case recman::kNotADataFile: std::cout << "not a data file"; break;
    default: std::cout << "cannot be read"; break;
  }
  // Both halves are needed: a missing file may have an empty fault list, and then it ends its line
  // without a fault count but still returns false.
  const bool sound = report.status == recman::kOk && report.faults.empty();
  if (sound) {
    std::cout << ", sound\n";
  } else if (report.faults.empty()) {
    std::cout << "\n";
  } else {
    std::cout << ", " << report.faults.size() << (report.faults.size() == 1 ? " fault:\n" : " faults:\n");
    for (const auto& fault : report.faults) std::cout << "  " << fault << "\n";
  }
  return sound;
}

}  // namespace

int check_command(const Arguments& arguments) {
  if (arguments.size() > 1) {
    std::cerr << "usage: invdata check [DIR]\n";
    return 2;
  }
  const std::string directory = arguments.empty() ? "." : arguments[0];
  platform::DirectoryFiles files(directory);
  return reporting_failures("check", [&] {
    // Held until the lambda returns, so the directory stays marked as in use through the ledger
    // step and the check of every file.
    const auto in_use = hold_in_use(files, directory);
    const data::StoreOpener stores = [&] { return open_store(files); };
    // This comes before the loop so that a ledger made here is there to be checked with the rest.
    // A failure is only printed: the loop still runs and reports on the ledger itself.
    try {
      if (data::make_missing_ledger(*stores()) == recman::kOk) {
        std::cout << data::Layout<data::LedgerRecord>::file_name << ": was missing, made empty\n";
      }
    } catch (const platform::Failure& failure) {
      std::cout << data::Layout<data::LedgerRecord>::file_name << ": missing, and cannot be made: " << failure.what()
                << "\n";
    }
    // One bad file does not end the run: the rest are still checked, and the exit status is 1 if
    // at least one was not sound.
    bool all_sound = true;
    for (const auto& kind : file_kinds()) {
      if (!check_file(kind, stores)) all_sound = false;
    }
    return all_sound ? 0 : 1;
  });
}

}  // namespace inv::invdata
