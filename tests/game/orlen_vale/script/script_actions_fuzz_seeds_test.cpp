// The seed corpus of the script-action fuzz target: a line of marks, then a
// level with action lists (repeated types, empty entries, unknown types,
// conditions on marks, delays of every sign, texts that are no numbers).
// The corpus files are exactly what this generator writes; run with
// HALVO_WRITE_FUZZ_SEEDS=1 to (re)write them.
#include <gtest/gtest.h>

#include <string>

#include "support/FuzzCorpus.h"

namespace {

test_support::Seeds load_actions_seeds() {
  return {
      {"marks_and_conditions",
       "open; lit\n"
       "<root><door actions=\"set_mark; show_object; show_object_2; reset_mark\">\n"
       "<set_mark name=\"door\"/>\n"
       "<show_object name=\"key\" show_time=\"0.5\"><conditions "
       "conditions=\"have_marks; have_not_marks_1\"><have_marks keys=\"open; door\"/>"
       "<have_not_marks_1 keys=\"lit\"/></conditions></show_object>\n"
       "<show_object_2 name=\"box\" action_delay=\"0.006\"><conditions conditions=\"random\">"
       "<random percent=\"0.5\"/></conditions></show_object_2>\n"
       "<reset_mark name=\"open\" action_delay=\"-1\"/>\n"
       "</door></root>\n"},
      {"every_kind",
       "\n"
       "<root><a actions=\"drop_object; add_particles; task_list_size; take_object_12; "
       "hide_object_x;;_5; change_scene\">\n"
       "<drop_object position=\" 7 ;-3\" time=\"abc\" x_ra=\"1e39\"/>\n"
       "<add_particles offset=\"5,6\"/><task_list_size size=\"99999999999\"/>\n"
       "<take_object_12 instantly=\"True\"/><change_scene start_new=\"true\" "
       "action_delay=\"nan\"/>\n"
       "</a></root>\n"},
      {"nested_owners",
       "x\n"
       "<root><scenes><room><stored_actions><loop actions=\"execute; play_sound\">"
       "<execute name=\"loop\"/></loop></stored_actions>"
       "<objects><b actions=\"set_mark\" on_take_actions=\"x\"><set_mark name=\"x\">"
       "<conditions conditions=\"object_visible; items_by_name_collected\"/></set_mark>"
       "</b></objects></room></scenes></root>\n"},
      {"no_level", "a;;b"},
      {"broken_level", "\n<root><a actions=\"set_mark\"><set_mark name=\"x\"></root>"},
  };
}

TEST(ScriptActionsFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_LOAD_ACTIONS_CORPUS,
                                                     load_actions_seeds(), 4096);
}

}  // namespace
