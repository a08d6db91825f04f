// The store of data files in a PostgreSQL database, for stations on several
// machines. One schema holds one business:
//
//   CREATE TABLE files(name text PRIMARY KEY,
//       id integer GENERATED ALWAYS AS IDENTITY UNIQUE, record_length integer NOT NULL,
//       key_offset integer NOT NULL, key_length integer NOT NULL, duplicates boolean NOT NULL,
//       format_version integer NOT NULL)
//     One row per data file: its name (the base name of its file, MQINVMAS.DAT) and its
//     definition, as in the files of the SQLite store.
//
//   CREATE TABLE records_<id>(seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
//       key bytea NOT NULL, data bytea NOT NULL)
//   CREATE UNIQUE INDEX records_<id>_key ON records_<id>(key)         without duplicates
//   CREATE INDEX records_<id>_key ON records_<id>(key, seq)           with duplicates
//     The records of the file with that id, as in the SQLite store; bytea
//     compares as unsigned bytes, a shorter value first, whatever the
//     collation, and an identity is never handed out twice.
//
// A write transaction first takes the business's write lock (an advisory
// lock of the transaction), as the SQLite store's BEGIN IMMEDIATE takes the
// files' lock: writers never wait for each other's rows in a circle. A
// server that cannot be reached, or goes away, throws platform::Failure with
// kDeviceFault and the server's reason; a transaction it interrupts is
// undone by the server.
#pragma once

#include <memory>
#include <string>

#include "recman/store.h"

namespace inv::recman {

struct ServerLocation {
  // A libpq connection string (postgresql://host/db or host=... dbname=...);
  // libpq's PG* variables and password file fill in what it leaves out.
  std::string connection;
  std::string schema = "inventory";
};

std::unique_ptr<Store> make_postgres_store(ServerLocation location);

}  // namespace inv::recman
