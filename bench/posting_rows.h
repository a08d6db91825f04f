// The rows posting writes for each purchase and sale, built from record
// bytes as a floor that writes them with a database's own API needs them:
// the item's new bytes and the ledger entry, numbered and stamped as the
// program's posting numbers and stamps them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/ledger.h"
#include "data/records.h"
#include "platform/scripted.h"

namespace inv::bench {

class PostingRows {
 public:
  struct Posted {
    std::string item;   // the item's bytes after the posting; empty for an item not on file
    std::string entry;  // the ledger entry's bytes; its key is their start
  };
  // `item` is the bytes of the transaction's item, empty when it is not on file.
  Posted purchase(std::string_view transaction, std::string_view item);
  Posted sale(std::string_view transaction, std::string_view item);
  // The ledger's own record, with the last number issued so far.
  std::string own_record();

 private:
  template <class Record, class Apply>
  Posted post(std::string_view transaction, std::string_view item, data::LedgerKind kind, data::LedgerKind dropped,
              const Apply& apply);
  void stamp(data::LedgerRecord& entry);

  std::uint64_t entries_ = 0;
  platform::ScriptedBackend stamp_;  // the date, time and station the program's posting has
};

}  // namespace inv::bench
