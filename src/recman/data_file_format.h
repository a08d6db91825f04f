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
#pragma once

#include <sqlite3.h>

#include <string>

#include "recman/record_manager.h"

namespace inv::recman {

inline constexpr int kFormatVersion = 1;
inline constexpr std::uint32_t kApplicationId = 0x494E5644;
// Record lengths travel in a 16-bit data length.
inline constexpr int kLongestRecord = 65535;
inline constexpr int kLongestKey = 255;

bool sound_definition(const FileDefinition& definition);

// Looks at the file's first page, without giving it to SQLite as a database:
// kOk when it carries our header, kFileNotFound, kNotADataFile (not a regular
// file, not SQLite, another application's database, write-ahead logging,
// shorter than its header says), or kIoError when it cannot be read. The
// file is read through SQLite's own file layer, which keeps the process's
// locks on a file that another connection of this process holds.
Status probe_data_file(const std::string& path);

// Reads the definition of the data file attached to db as `schema` and checks
// that the file holds exactly our tables: kOk, kNotADataFile or kIoError.
Status read_schema_definition(sqlite3* db, const std::string& schema, FileDefinition& definition);

}  // namespace inv::recman
