// A station on the database in a real terminal: when its connection to the
// server is lost, the work that needed it ends in the general error
// handling, and the server's reason is on the terminal once it is given
// back. These run in the runs on the database alone.
#include <gtest/gtest.h>

#include <string>

#include "support/scenario.h"
#include "support/tmux.h"

namespace inv::test {
namespace {

TEST(PostgresInTerminal, ALostConnectionEndsTheRunWithTheServersReasonBelowIt) {
  WorkDir dir;
  insert_records(dir, std::vector{item("A1")});
  const recman::ServerLocation& server = dir.store().schema().location();
  // The station's connections, told apart from every other by their name.
  const std::string name = "lost-" + server.schema;
  const std::string command = "INVENTORY_DATABASE='" + server.connection + " application_name=" + name +
                              "' INVENTORY_SCHEMA='" + server.schema + "' '" + INVENTORY_BINARY +
                              "'; echo \"exit=$?\"; read line";
  Tmux tmux(command, dir.path());
  ASSERT_TRUE(tmux.wait_for_text("MAIN MENU"));
  dir.store().schema().execute(
      "SELECT pg_catalog.pg_terminate_backend(pid) FROM pg_catalog.pg_stat_activity WHERE application_name = '" + name +
      "'");

  ASSERT_TRUE(tmux.enter("3", "INVENTORY MENU"));
  ASSERT_TRUE(tmux.enter("1", "ITEM ENTRIES"));
  tmux.send_text("A1");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("DEVICE NOT READY ERROR!")) << tmux.row(21);
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("exit=1"));
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0") << "back on the main screen";
  std::string below;
  for (const std::string& row : tmux.screen()) below += row + "\n";
  // libpq's reason, its lines joined.
  EXPECT_NE(below.find("MQINVMAS.DAT: server closed the connection unexpectedly This probably means"),
            std::string::npos)
      << below;

  // Another station finds the item as it was.
  const auto items = read_records<data::ItemRecord>(dir);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].item_no, data::fit("A1", 12));
}

}  // namespace
}  // namespace inv::test
