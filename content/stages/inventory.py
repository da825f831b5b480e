"""The inventory. In the hall: an iron key that opens the door from the hand
(any other object only rattles it), a battery, and a silver amulet that
belongs to no scene and so stays in the inventory in the cellar. In the cellar: a battery,
the code's note, and three apples asked for by their type, which end in a basket of apples.
Every item has its slot picture and its picture in the hand; the panel that
drops from the top right edge with its six slot places, the interface bar
with the menu and inventory buttons, the slot counters' fonts and colours,
the by-type counter's text, the target hint and the sounds."""

import math
import random

from lib import png, wav, xml
from stages.tasks import CELLAR, HALL, _add_picture, _append_stored, _object_names

E = xml.element

HALL_OBJECTS = "root/scenes/hall/objects/"
CELLAR_OBJECTS = "root/scenes/cellar/objects/"
COMMON_OBJECTS = "root/scenes/common_scene/objects/"
PANEL = "root/gui/interface/inventory"
# The slot places: a column, the first at the bottom of the panel, so that
# the panel dropping from above shows the first slots first.
SLOT = 64
GAP = 8
PLACES = 6
PANEL_WIDTH = SLOT + 2 * GAP
# The board with its wells, and below it a clear strip as high as the gap.
PANEL_HEIGHT = PLACES * (SLOT + GAP) + 2 * GAP
# The interface bar along the top edge; the panel hangs just below it.
BAR_HEIGHT = 36
# The line the panel slides from: the top of the lowest slot uncovered lands
# on it, a gap below the bar, so the board shows above the top slot. Hidden,
# the panel's bottom edge lies just above the line: only its clear strip
# reaches below the bar.
PANEL_LINE = BAR_HEIGHT + GAP
# The hint battery's indicator on the bar. The game draws a grey box with
# up to three dark cells of 9 x 10 standing at its right edge, one pixel
# apart; a box of 32 x 12 holds exactly the three, in a one-pixel grey rim.
BATTERY_SIZE = (32, 12)
BATTERY_AT = (90, (BAR_HEIGHT - BATTERY_SIZE[1]) // 2)
APPLES = ("apple_1", "apple_2", "apple_3")
APPLE_TYPE = "apple"
BUTTON_IMAGE_STATES = ("normal", "active", "selected", "disabled")
BUTTON_SOUND_STATES = ("selected", "deselected", "activated", "deactivated")


# ---- Pictures --------------------------------------------------------------------------

def _key(size):
    """An iron key lying on its side, `size` pixels wide."""
    s = size / 48.0
    image = png.Image(size, max(1, int(round(24 * s))))
    iron = (90, 96, 110, 255)
    image.fill_ellipse(10 * s, 12 * s, 9 * s, 9 * s, iron)
    for y in range(image.height):
        for x in range(image.width):
            if math.hypot((x + 0.5 - 10 * s) / (4 * s), (y + 0.5 - 12 * s) / (4 * s)) <= 1.0:
                image.set(x, y, (0, 0, 0, 0))
    image.fill_rect(int(18 * s), int(10 * s), int(29 * s), max(1, int(4 * s)), iron)
    image.fill_rect(int(36 * s), int(14 * s), max(1, int(4 * s)), int(7 * s), iron)
    image.fill_rect(int(43 * s), int(14 * s), max(1, int(4 * s)), int(5 * s), iron)
    return image


def _amulet(width, height):
    image = png.Image(width, height)
    silver = (200, 204, 214, 255)
    image.fill_rect(width // 2 - 1, 0, 2, height // 3, (150, 150, 160, 255))
    image.fill_ellipse(width / 2, height * 0.62, width / 2 - 1, height * 0.37, silver)
    image.fill_ellipse(width / 2, height * 0.62, width / 4, height * 0.18, (90, 150, 210, 255))
    return image


def _battery(width, height):
    image = png.Image(width, height)
    cap = max(2, height // 9)
    image.fill_rect(width // 3, 0, width - 2 * (width // 3), cap, (180, 180, 170, 255))
    image.fill_rect(0, cap, width, height - cap, (40, 40, 44, 255))
    image.fill_rect(2, cap + 2, width - 4, (height - cap) // 2, (220, 170, 40, 255))
    return image


def _note(width, height):
    """The code's note: a leaf of paper with a few written lines."""
    image = png.Image(width, height)
    image.fill_rect(0, 0, width, height, (236, 228, 200, 255))
    for y in range(height // 6, height - 4, max(3, height // 6)):
        image.fill_rect(3, y, width - 6, 1, (60, 60, 120, 255))
    return image


def _apple(size, shade=0):
    image = png.Image(size, size)
    s = size / 36.0
    red = (200 - shade, 40 + shade // 2, 40, 255)
    image.fill_ellipse(18 * s, 21 * s, 16 * s, 14 * s, red)
    image.fill_ellipse(12 * s, 16 * s, 4 * s, 3 * s, (240, 140, 130, 255))
    image.fill_rect(int(17 * s), int(2 * s), max(1, int(2 * s)), int(7 * s), (90, 60, 30, 255))
    image.fill_ellipse(24 * s, 5 * s, 6 * s, 3 * s, (70, 150, 50, 255))
    return image


def _basket(size):
    """A basket with the three apples in it."""
    image = png.Image(size, size)
    s = size / 64.0
    for cx in (18, 32, 46):
        image.fill_ellipse(cx * s, 26 * s, 10 * s, 10 * s, (200, 40, 40, 255))
    image.fill_polygon([(4 * s, 30 * s), (60 * s, 30 * s), (52 * s, 62 * s), (12 * s, 62 * s)],
                       (150, 100, 50, 255))
    for y in (38, 46, 54):
        image.fill_rect(int(8 * s), int(y * s), int(48 * s), max(1, int(2 * s)),
                        (110, 70, 30, 255))
    return image


def _panel():
    """The panel: a wooden board with one sunk well per slot place."""
    image = png.Image(PANEL_WIDTH, PANEL_HEIGHT)
    board = PANEL_HEIGHT - GAP
    image.fill_rect(0, 0, PANEL_WIDTH, board, (70, 48, 30, 235))
    image.fill_rect(2, 2, PANEL_WIDTH - 4, board - 4, (104, 72, 44, 235))
    for place in range(PLACES):
        x, y = _slot_place(place + 1)
        image.fill_rect(x, y, SLOT, SLOT, (52, 36, 22, 235))
        image.fill_rect(x + 2, y + 2, SLOT - 4, SLOT - 4, (80, 58, 38, 235))
    return image


def _bar():
    image = png.Image(1024, BAR_HEIGHT)
    image.vertical_gradient((60, 44, 30, 255), (34, 24, 16, 255))
    image.fill_rect(0, BAR_HEIGHT - 2, 1024, 2, (150, 120, 70, 255))
    # A light casing with a terminal around the hint battery's grey box, so
    # that its dark cells read as the charge of a battery.
    (x, y), (w, h) = BATTERY_AT, BATTERY_SIZE
    casing = (236, 224, 190, 255)
    image.fill_rect(x - 3, y - 3, w + 6, h + 6, casing)
    image.fill_rect(x + w + 3, y + 2, 3, h - 4, casing)
    return image


def _menu_button(state):
    plate = {"normal": (96, 74, 48, 255), "active": (130, 100, 64, 255),
             "selected": (70, 52, 34, 255), "disabled": (80, 80, 80, 255)}[state]
    image = png.Image(72, 28)
    image.fill_rect(0, 0, 72, 28, (40, 30, 20, 255))
    image.fill_rect(2, 2, 68, 24, plate)
    for y in (7, 13, 19):
        image.fill_rect(24, y, 24, 3, (240, 226, 190, 255))
    return image


def _inventory_button(hovered):
    image = png.Image(72, 32)
    image.fill_rect(0, 0, 72, 32, (40, 30, 20, 255))
    image.fill_rect(2, 2, 68, 28, (130, 100, 64, 255) if hovered else (96, 74, 48, 255))
    bag = (230, 200, 140, 255) if hovered else (200, 170, 120, 255)
    image.fill_ellipse(36, 19, 12, 10, bag)
    image.fill_rect(31, 5, 10, 5, bag)
    return image


def _target_hint():
    """A ring of light that shrinks onto the target."""
    image = png.Image(64, 64)
    for y in range(64):
        for x in range(64):
            d = math.hypot(x + 0.5 - 32, y + 0.5 - 32)
            alpha = int(max(0.0, 1.0 - abs(d - 24) / 6.0) * 255)
            if alpha:
                image.set(x, y, (255, 240, 170, alpha))
    return image


# ---- Sounds ----------------------------------------------------------------------------

def _tone(seed, start, end, seconds, decay):
    rng = random.Random(seed)
    samples = []
    for i in range(int(wav.RATE * seconds)):
        t = i / wav.RATE
        frequency = start + (end - start) * t / seconds
        envelope = min(1.0, t * 300.0) * math.exp(-t * decay)
        samples.append(0.4 * envelope * (math.sin(2 * math.pi * frequency * t) +
                                         0.04 * (rng.random() * 2 - 1)))
    return samples


def _rattle(seed):
    # A few short metallic knocks.
    rng = random.Random(seed)
    samples = [0.0] * int(wav.RATE * 0.35)
    for knock in range(4):
        at = int(wav.RATE * (0.02 + 0.08 * knock))
        for i in range(int(wav.RATE * 0.03)):
            t = i / wav.RATE
            samples[at + i] += 0.35 * math.exp(-t * 120.0) * (
                math.sin(2 * math.pi * 2400 * t) + 0.3 * (rng.random() * 2 - 1))
    return samples


# ---- The stage -------------------------------------------------------------------------

def _slot_place(number):
    """The top-left corner of slot place `number` (from 1) in the panel."""
    return GAP, PANEL_HEIGHT - GAP - number * (SLOT + GAP)


def _list(level, base, entries):
    """A script list at `base`: its "actions" value and one set per entry."""
    level[base] = {"actions": "; ".join(name for name, _ in entries)}
    for name, attributes in entries:
        level[base + "/" + name] = attributes


def _taken_by_click(level, objects, name):
    """A slot click with an empty hand takes the item into the hand."""
    level[objects + name + "/states/normal"] = {"click_actions": "take_from_inventory"}
    level[objects + name + "/states/normal/take_from_inventory"] = {"name": name}


def _item_pictures(content, folder, name, slot_picture, hand_picture):
    content.add(folder + "inventory/" + name + ".png", slot_picture.encode())
    content.add(folder + "inventory/" + name + "_in_hand.png", hand_picture.encode())


def _hall(content):
    level = {}
    _add_picture(content, "key", _key(48), {"object_type": "inventory_item",
                                             "position": "150; 330", "deep_level": 70})
    _item_pictures(content, HALL, "key", _key(60), _key(44))
    key = HALL_OBJECTS + "key"
    _taken_by_click(level, HALL_OBJECTS, "key")
    _list(level, key + "/inventory_take_actions", [("set_mark", {"name": "key_found"})])
    level[key + "/inventory_actions"] = {"objects": "door"}
    _list(level, key + "/inventory_actions/door", [
        ("set_object_state", {"object_name": "door", "state_name": "open"}),
        ("set_mark", {"name": "door_unlocked"}),
        ("remove_from_inventory", {"name": "key"})])
    # The key tried on anything else.
    _list(level, key + "/inventory_actions/default", [
        ("play_sound", {"name": "key_rattle"}),
        ("set_mark", {"name": "key_does_not_fit"})])
    content.add(HALL + "sounds/key_rattle.wav", wav.encode(_rattle(911)))
    # A battery where a new player meets it: the tutorial speaks of one only
    # in the first scene.
    _add_picture(content, "battery", _battery(20, 36), {"object_type": "inventory_item",
                                                         "position": "520; 300",
                                                         "deep_level": 72})
    _item_pictures(content, HALL, "battery", _battery(32, 58), _battery(24, 44))
    _taken_by_click(level, HALL_OBJECTS, "battery")

    # The amulet: its picture in the scene, its slot and hand pictures among
    # the game's own, its actions in the shared level.
    _add_picture(content, "amulet", _amulet(32, 40), {"object_type": "global_inventory_item",
                                                       "position": "480; 460",
                                                       "deep_level": 71})
    content.add("data/gui/inventory/amulet.png", _amulet(56, 64).encode())
    content.add("data/gui/inventory/amulet_in_hand.png", _amulet(40, 48).encode())
    common = {}
    _taken_by_click(common, COMMON_OBJECTS, "amulet")
    xml.merge(content.tree("xml/levels/common_scene.xml"), common)
    xml.merge(content.tree("xml/levels/hall.xml"), level)
    _object_names(content, {"key": "Iron key", "amulet": "Silver amulet", "battery": "Battery"})


def _cellar(content):
    level = {}
    _add_picture(content, "battery", _battery(20, 36), {"object_type": "inventory_item",
                                                         "position": "640; 200",
                                                         "deep_level": 70}, CELLAR)
    _item_pictures(content, CELLAR, "battery", _battery(32, 58), _battery(24, 44))
    _taken_by_click(level, CELLAR_OBJECTS, "battery")
    # The code pad's note is an inventory item too.
    _item_pictures(content, CELLAR, "note", _note(44, 56), _note(32, 40))
    _taken_by_click(level, CELLAR_OBJECTS, "note")

    # Three apples asked for by their type; the basket takes the entry's slot.
    for index, (name, position) in enumerate(zip(APPLES, ("200; 150", "560; 200", "900; 400"))):
        _add_picture(content, name, _apple(36, 20 * index), {"object_type": "item_by_type",
                                                             "position": position,
                                                             "deep_level": 72 + index,
                                                             "type_name": APPLE_TYPE}, CELLAR)
    content.add(CELLAR + "inventory/" + APPLE_TYPE + ".png", _apple(56).encode())
    collected = APPLE_TYPE + "_collected"
    _item_pictures(content, CELLAR, collected, _basket(60), _basket(44))
    _taken_by_click(level, CELLAR_OBJECTS, collected)
    level["root/scenes/cellar/collect_in_groups/by_type/" + APPLE_TYPE] = {
        "need_objects": len(APPLES)}
    taked = "root/scenes/cellar/stored_actions/necessary_objects_by_type_taked"
    level[taked] = {"actions": ""}
    _list(level, taked + "/types/" + APPLE_TYPE, [("set_mark", {"name": "apples_gathered"})])
    xml.merge(content.tree("xml/levels/cellar.xml"), level)
    _append_stored(content, "on_start", [("items_by_type_task", {"name": APPLE_TYPE})], "cellar")
    names = {name: "Red apple" for name in APPLES}
    names.update({"battery": "Battery", collected: "Basket of apples"})
    _object_names(content, names, "cellar")


def _interface(content):
    gui = "data/gui/"
    content.add(gui + "interface/inventory.png", _panel().encode())
    content.add(gui + "interface/background.png", _bar().encode())
    for state in BUTTON_IMAGE_STATES:
        content.add(gui + "buttons/menu_button_%s.png" % state, _menu_button(state).encode())
    content.add(gui + "buttons/inventory_button_normal.png", _inventory_button(False).encode())
    content.add(gui + "buttons/inventory_button_active.png", _inventory_button(True).encode())
    content.add(gui + "game/item_in_hand_target_hint.png", _target_hint().encode())

    layout = {
        PANEL: {"position": "%d; %d" % (1024 - PANEL_WIDTH - 8, PANEL_LINE - PANEL_HEIGHT),
                "dimensions": "%d; %d" % (PANEL_WIDTH, PANEL_HEIGHT), "slots_count": PLACES},
        PANEL + "/button": {"position": "944; 2", "dimensions": "72; 32"},
        "root/gui/interface/menu": {"position": "8; 4", "dimensions": "72; 28"},
    }
    for number in range(1, PLACES + 1):
        layout[PANEL + "/slots/slot_%d" % number] = {
            "position": "%d; %d" % _slot_place(number), "dimensions": "%d; %d" % (SLOT, SLOT)}
    xml.merge(content.tree("xml/properties.xml"), layout)
    xml.merge(content.tree("xml_en/properties_en.xml"), {
        "root/gui/inventory_multi_slot": {"font": "arial12", "color": "250; 236; 200; 255"},
        "root/gui/necessary_objects_by_type": {"font": "arial12", "color": "250; 236; 200; 255",
                                               "back_color": "52; 36; 22; 200"},
    })
    for node in content.strings:
        if node[0] == "tasks":
            node[2].append(E("by_type", {"counter": "%current% / %total%"}))
            break
    else:
        raise ValueError("the tasks' texts come first")

    sounds = "data/sounds/"
    content.add(sounds + "take_inventory_item.wav", wav.encode(_tone(921, 500, 1000, 0.35, 9.0)))
    content.add(sounds + "take_item_by_type.wav", wav.encode(_tone(922, 700, 1400, 0.35, 9.0)))
    content.add(sounds + "item_in_hand_target_hint.wav",
                wav.encode(_tone(923, 1200, 1600, 0.2, 14.0)))
    for index, state in enumerate(BUTTON_SOUND_STATES):
        content.add(sounds + "default_button_%s.wav" % state,
                    wav.encode(_tone(930 + index, 800 + 150 * index, 800 + 150 * index, 0.06,
                                     40.0)))


def build(content, args):
    _hall(content)
    _cellar(content)
    _interface(content)
