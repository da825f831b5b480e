#pragma once
// The designers' scene tools, run by the active scene when the game screen's
// design keys post their actions: the click areas drawn over the scene, the
// scene written as a layered PSD image, the HTML report of the items found
// by name, and the artists' layer file applied again to the objects' layout.
// Every file goes below the current folder; none of this is part of play,
// and no tool reports a failure: what cannot be read or written is skipped.
#include <string>
#include <string_view>

namespace halvo::mobrin_game {
class ActionName;
}  // namespace halvo::mobrin_game

namespace halvo::orlen_vale {

class OrlenValeScene;

// "draw_input_masks": shows the input masks of the scene's clickable objects
// above them, or removes them when they are shown. When no object has a
// mask nothing is kept, so the next call tries again.
void draw_input_masks(OrlenValeScene& scene);

// "make_psd_from_scene": the objects of the sub-scene now shown (the scene
// itself when none is), in drawing order, each shadow just under its object,
// as "psd_scenes/<scene>[_<sub-scene>].psd" on the client-sized canvas.
// Pictures 1 pixel wide or high are left out; nothing is written without a
// layer or when a name is not plain.
void make_psd_from_scene(OrlenValeScene& scene);

// "make_scene_objects_name_html": "object_names/object_names.html" with the
// pictures below "object_names/images/", over every level file; it does not
// depend on the scene that runs it. Scenes, sub-scenes and objects whose
// names are not plain file names are passed over, so nothing is written
// outside "object_names". No rows: no report file.
void make_object_names_report();

// "reread_layer_positions": after a Yes to the confirmation box, the scene
// folder's "layer_positions.xml" gives the objects their position,
// dimensions, depth, alpha and shadow offset. Custom cursors are off while
// the box is up and come back as they were.
void reread_layer_positions(OrlenValeScene& scene);

// Runs the tool of that action name; false for any other name.
bool run_designers_tool(OrlenValeScene& scene, const mobrin_game::ActionName& name);


}  // namespace halvo::orlen_vale
