// The format of a data file, and the checks that tell one of ours from any
// other file. Private to the record manager.
//
// A data file is an SQLite 3 database in rollback-journal mode. Its header
// carries application_id 0x494E5644 and user_version 1, and it holds exactly
// these objects (plus SQLite's own sqlite_sequence):
//
//   CREATE TABLE definition(record_length INTEGER NOT NULL, key_offset INTEGER NOT NULL,
//       key_length INTEGER NOT NULL, duplicates INTEGER NOT NULL, format_version INTEGER NOT NULL) STRICT
//     One row: the shape of every record in the file, fixed when it is made.
//     duplicates is 0 or 1; format_version is 1.
//
//   CREATE TABLE records(seq INTEGER PRIMARY KEY AUTOINCREMENT, key BLOB NOT NULL, data BLOB NOT NULL) STRICT
//     One row per record. data is the record's record_length bytes exactly as
//     written; key is a copy of its key_length bytes at key_offset; seq numbers
//     the records in the order they were inserted and is never reused.
//
//   CREATE UNIQUE INDEX records_key ON records(key)        in a file without duplicates
//   CREATE INDEX records_key ON records(key, seq)          in a file with duplicates
//
// Records are visited in (key, seq) order. Keys are BLOBs, which compare as
// unsigned bytes, so the order is byte-wise whatever the characters.
//
// A file may hold a text index as well (the item master and the supplier
// file do); files made before it existed lack it until the program opens
// them and builds it. With the index the file holds these objects too:
//
//   CREATE TABLE text_index(text_offset INTEGER NOT NULL, text_length INTEGER NOT NULL) STRICT
//     One row: the stretch of every record that is indexed, text_length
//     bytes from text_offset (the item's description, the supplier's name).
//
//   CREATE VIRTUAL TABLE records_text USING fts5(text, key UNINDEXED,
//       tokenize='trigram case_sensitive 1', detail=none, columnsize=0)
//     One row per record, its rowid the record's seq: text is the record's
//     stretch folded as text_search.h says (capitals, one UTF-8 character a
//     byte), key a copy of the record's key. It indexes every three
//     characters that follow each other, not where they stand, so the texts
//     it finds are checked for the whole words; the keys put the records
//     found in key order without reading them. SQLite keeps it in the shadow
//     tables records_text_data, records_text_idx, records_text_content (id,
//     c0 the text, c1 the key: read straight for the records found, and
//     searched through for words too short for trigrams) and
//     records_text_config.
//
// Every Insert, Update and Delete of a record writes its index row in the
// same transaction. Readers of older versions refuse a file with the index
// (its objects are not the ones they know), so none of them can change
// records behind its back.
#pragma once

#include <sqlite3.h>

#include <string>

#include "recman/record_manager.h"
#include "recman/store.h"

namespace inv::recman {

inline constexpr int kFormatVersion = 1;
inline constexpr std::uint32_t kApplicationId = 0x494E5644;

// Looks at the file's first page, without giving it to SQLite as a database:
// kOk when it carries our header, kFileNotFound, kNotADataFile (not a regular
// file, not SQLite, another application's database, write-ahead logging,
// shorter than its header says), or kIoError when it cannot be read. The
// file is read through SQLite's own file layer, which keeps the process's
// locks on a file that another connection of this process holds.
Status probe_data_file(const std::string& path);

// Reads the definition of the data file attached to db as `schema` and checks
// that the file holds exactly our tables: kOk, kNotADataFile or kIoError.
// Fills in the text stretch too, 0 and 0 when the file has no index.
Status read_schema_definition(sqlite3* db, const std::string& schema, FileDefinition& definition);

// Adds the empty text index over the definition's text stretch to the file
// attached as `schema`, inside the caller's transaction; SQLite's result.
int create_text_index(sqlite3* db, const std::string& schema, const FileDefinition& definition);

}  // namespace inv::recman
