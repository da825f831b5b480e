"""Hints and guidance: the hint battery's star marker, its indicator on the
interface bar with the balloon that explains it, and its sounds; the texts
it shows when it cannot hint; what a hint on the hall's key does while the
key is out of sight. The hall opens on the find-the-camera mode: an old
camera on the wall to be found first, with its task strip's text, its
miss-click and take actions. Then the tutorial: its four dialogs of the
hall, the dark overlay with the radial mask the container dialog cuts its
hole with, and the timed tooltip that points at the task list."""

import math
import random

from lib import png, wav, xml
from stages.clicks import _add_object
from stages.startup import DIALOG_FRAME
from stages.inventory import BAR_HEIGHT, BATTERY_AT, BATTERY_SIZE
from stages.tasks import HALL, _object_names, star_points

E = xml.element

HALL_LEVEL = "xml/levels/hall.xml"
HALL_OBJECTS = "root/scenes/hall/objects/"
HALL_DIALOGS = "root/scenes/hall/dialogs/"
INDICATOR = "root/gui/interface/hint/indicator"
ITEM_IN_TASK = "root/common/tutorial/item_in_task"
# The framed look the indicator's balloon and the tutorial tooltip share.
HINT_TOOLTIP = "root/common/tooltips/hint_baloon"
CAMERA_POSITION = (400, 170)
CAMERA_SIZE = (48, 36)
# Seconds the battery takes from empty to full.
CHARGE_TIME = 30
TUTORIAL_DIALOGS = ("tutorial_task_panel", "tutorial_inventory", "tutorial_battery",
                    "tutorial_container_hint")
DODGER_SIZE = 200


# ---- Pictures --------------------------------------------------------------------------

def _hint_star(size=64):
    """One of the ring's pictures: a solid gold star in a dark rim. The ring
    draws it at a quarter of its size, so its points are broad and its rim
    thick enough to stay a star against a light or a dark scene."""
    image = png.Image(size, size)
    c = size / 2
    # The points reach further up than down: the star stands a little low.
    cy = c * 1.1
    image.fill_polygon(star_points(c, cy, c * 0.98, c * 0.5), (70, 40, 0, 255))
    image.fill_polygon(star_points(c, cy, c * 0.78, c * 0.36), (255, 214, 40, 255))
    image.fill_ellipse(c, cy, c * 0.2, c * 0.2, (255, 250, 210, 255))
    return image


def _black():
    """The tutorial's dark overlay over the whole screen."""
    image = png.Image(1024, 768)
    image.fill_rect(0, 0, 1024, 768, (0, 0, 8, 176))
    return image


def _dodger(size=DODGER_SIZE):
    """The hole's mask: opaque in the middle, fading to nothing at the rim."""
    image = png.Image(size, size)
    c = size / 2
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - c, y + 0.5 - c) / c
            if d < 1.0:
                alpha = 255 if d <= 0.6 else int(255 * (1.0 - (d - 0.6) / 0.4) + 0.5)
                image.set(x, y, (255, 255, 255, alpha))
    return image


def _camera():
    """An old box camera with its lens and flash."""
    width, height = CAMERA_SIZE
    image = png.Image(width, height)
    image.fill_rect(0, 8, width, height - 8, (46, 40, 36, 255))
    image.fill_rect(2, 10, width - 4, 4, (120, 104, 80, 255))
    image.fill_rect(6, 2, 12, 7, (70, 62, 56, 255))
    image.fill_rect(32, 3, 10, 5, (220, 220, 200, 255))
    image.fill_ellipse(width / 2, 23, 11, 11, (150, 150, 150, 255))
    image.fill_ellipse(width / 2, 23, 8, 8, (30, 50, 80, 255))
    image.fill_ellipse(width / 2 - 3, 20, 2, 2, (200, 220, 250, 255))
    return image


# ---- Sounds ----------------------------------------------------------------------------

def _chimes(seed, notes, step, decay):
    """Bell-like notes one after another."""
    rng = random.Random(seed)
    length = int(wav.RATE * (step * len(notes) + 0.4))
    samples = [0.0] * length
    for index, frequency in enumerate(notes):
        start = int(wav.RATE * step * index)
        for i in range(int(wav.RATE * 0.4)):
            t = i / wav.RATE
            envelope = min(1.0, t * 400.0) * math.exp(-t * decay)
            samples[start + i] += 0.3 * envelope * (
                math.sin(2 * math.pi * frequency * t) +
                0.3 * math.sin(4 * math.pi * frequency * t) + 0.02 * (rng.random() * 2 - 1))
    return samples


# ---- The stage -------------------------------------------------------------------------

def _list(level, base, entries):
    level[base] = {"actions": "; ".join(name for name, _ in entries)}
    for name, attributes in entries:
        level[base + "/" + name] = attributes


def _camera_mode(content, level):
    x, y = CAMERA_POSITION
    _add_object(content, HALL, "camera", _camera(),
                {"object_type": "camera", "position": "%d; %d" % (x, y), "deep_level": 50})
    camera = HALL_OBJECTS + "camera"
    level[camera] = {"miss_clicks_to_hint": 3, "time_to_hint": "30.00",
                     "task_text_id": "root/camera/@find", "task_text_font": "arial12",
                     "task_text_color": "250; 236; 200; 255", "task_text_rect_height": 40}
    _list(level, camera + "/miss_click_actions", [("play_sound", {"name": "miss_click"})])
    _list(level, camera + "/take_actions", [("set_global_mark", {"name": "camera_found"})])
    content.add(HALL + "sounds/miss_click.wav", wav.encode(_chimes(951, (220, 196), 0.08, 18.0)))
    _object_names(content, {"camera": "Old camera"})


def _dialog(level, lang, name, pages):
    """A tutorial dialog of the hall over the whole screen (so that a click
    anywhere turns its page), one balloon per page; the container's also
    lays the dark overlay over the scene."""
    dialog = HALL_DIALOGS + name
    level[dialog] = {"pages_count": len(pages), "deny_skip": "0.30", "position": "0; 0",
                     "dimensions": "1024; 768"}
    show = {"start_time": "0.00", "show_time": "0.30", "alpha": "1.00"}
    for page, (position, _) in enumerate(pages, 1):
        path = "%s/page_%d" % (dialog, page)
        spots = "image; baloon" if name == "tutorial_container_hint" else "baloon"
        level[path] = {"spots": spots}
        level[path + "/baloon"] = {"position": position, "dimensions": "0; 0",
                                   "tooltip_base": DIALOG_FRAME, "min_width": 200, "max_width": 420,
                                   "common_resource": "true", "actions": "show",
                                   "deep_level": 1,
                                   "text_key": "root/dialogs/%s/@page_%d" % (name, page)}
        level[path + "/baloon/show"] = show
        lang[path + "/baloon"] = {"font": "arial12"}
        # Each page read leaves its mark: the walk-throughs see what was shown.
        _list(level, path + "/actions", [("set_global_mark", {"name": "%s_%d" % (name, page)})])
        if name == "tutorial_container_hint":
            level[path + "/image"] = {"image": "tutorial/black", "common_resource": "true",
                                      "position": "0; 0", "actions": "show"}
            level[path + "/image/show"] = show


def _tutorial(content, level, lang):
    content.add("data/gui/tutorial/black.png", _black().encode())
    content.add("data/gui/tutorial/container_hint_dodger.png", _dodger().encode())
    texts = {
        "tutorial_task_panel": ["The names below are what you look for in the picture.",
                                "Click a name to ask the battery for a hint."],
        "tutorial_inventory": ["Things you keep go into this panel. Click one to hold it."],
        "tutorial_battery": ["A battery! It keeps the hint battery going."],
        "tutorial_container_hint": ["What you seek is inside. Open it."],
    }
    # Each balloon's top left corner, the whole balloon on the screen.
    places = {"tutorial_task_panel": "280; 560", "tutorial_inventory": "520; 60",
              "tutorial_battery": "40; 60", "tutorial_container_hint": "300; 300"}
    for name in TUTORIAL_DIALOGS:
        _dialog(level, lang, name, [(places[name], text) for text in texts[name]])
    for node in content.strings:
        if node[0] == "dialogs":
            xml.merge(node, {"dialogs/" + name: {"page_%d" % page: text
                                                 for page, text in enumerate(texts[name], 1)}
                             for name in TUTORIAL_DIALOGS})
            break
    else:
        raise ValueError("the dialogs' texts come first")


def _hint_battery(content):
    content.add("data/gui/game/hint.png", _hint_star().encode())
    content.add("data/sounds/hint.wav", wav.encode(_chimes(952, (880, 1320, 1760), 0.07, 9.0)))
    content.add("data/sounds/recharged.wav",
                wav.encode(_chimes(953, (523, 659, 784, 1046), 0.09, 7.0)))
    width, height = BATTERY_SIZE
    x, y = BATTERY_AT
    colour = "60; 40; 20; 255"
    xml.merge(content.tree("xml/properties.xml"), {
        INDICATOR: {"position": "%d; %d" % (x, y), "dimensions": "%d; %d" % (width, height),
                    "charge_time": "%d.00" % CHARGE_TIME, "direct_hint_price": "1.00",
                    "indirect_hint_price": "0.33"},
        # A little more than the indicator, so that a near miss still opens it.
        INDICATOR + "/baloon_hint": {"position": "%d; %d" % (x - 4, y - 4),
                                     "dimensions": "%d; %d" % (width + 8, height + 8)},
        INDICATOR + "/on_indicator_click_hint": {
            "tooltip_base": HINT_TOOLTIP, "font": "arial12", "text_key": "root/hints/@indicator",
            "color": colour, "width": 280, "position": "%d; %d" % (x, BAR_HEIGHT + 4),
            "time_to_hint_remove": "8.00"},
        HINT_TOOLTIP: {"frame_image": "balloon/frame"},
        HINT_TOOLTIP + "/border": {"left": 12, "top": 12, "right": 12, "bottom": 12},
        HINT_TOOLTIP + "/padding": {"left": 16, "top": 12, "right": 16, "bottom": 12},
        ITEM_IN_TASK: {"time_to_hint": "20.00", "time_to_hint_remove": "8.00",
                       "tooltip_base": HINT_TOOLTIP, "font": "arial12",
                       "text_key": "root/hints/@item_in_task", "color": colour, "width": 300,
                       "position": "362; 560"},
    })
    content.strings.append(E("hints", {
        "cant_hint_low_battery": "The hint battery is still charging.",
        "item_in_other_scene": "What you seek is not here.",
        "indicator": "The hint battery. When it is full, click a name in the list for a hint.",
        "item_in_task": "Stuck? Click a name in the list and the battery shows where it is.",
        "key_hidden": "The key is somewhere near the clock.",
    }))
    content.strings.append(E("camera", {"find": "Find the old camera"}))


def _inventory_hint(level):
    # The key lies in no container: a hint on it while it is out of sight
    # points at where it is.
    _list(level, "root/scenes/hall/inventory_hint/key",
          [("set_hint", {"name": "root/hints/@key_hidden"})])


def build(content, args):
    level = {}
    lang = {}
    _hint_battery(content)
    _camera_mode(content, level)
    _tutorial(content, level, lang)
    _inventory_hint(level)
    xml.merge(content.tree(HALL_LEVEL), level)
    xml.merge(content.tree("xml_en/properties_en.xml"), lang)
