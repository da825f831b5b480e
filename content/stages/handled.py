"""Objects the player handles. In the hall: a lamp on the wall that is a
button with two extra looks (lit under the pointer, pressed) and lights the
lamp when released over it; a crack in the wall that widens over three
stages as it is clicked; a stone to carry to the hole in the floor; a cat in
two stages, the second on the curtain, which the trigger opens once the lamp
is lit. In the cellar: a chest holding a ring (the cellar's second find),
which opens only once the hall has been started (a global mark), a dark
corner, and the lantern's ray (the interface picture that cuts through
the darkness), with the lantern switched on as the cellar starts."""

import math

from lib import png, xml
from stages.tasks import CELLAR, CELLAR_GROUP, HALL, _add_picture, _append_stored, _object_names

E = xml.element

HALL_OBJECTS = "root/scenes/hall/objects/"
HALL_TRIGGERS = "root/scenes/hall/triggers/"
CELLAR_OBJECTS = "root/scenes/cellar/objects/"
# The global mark the hall's start list sets, which the cellar's chest asks.
CHEST_GATE_MARK = "hall_started"
# The mark the lamp sets, the trigger waiting for it, and what it opens.
LAMP_MARK = "lamp_lit"
TRIGGER = "light_on_curtain"
RAY_SIZE = 128


# ---- Pictures --------------------------------------------------------------------------

def _lamp(glow):
    """A wall lamp; `glow` 0 unlit, 1 lit under the pointer, 2 pressed."""
    image = png.Image(48, 72)
    image.fill_rect(22, 0, 4, 14, (60, 60, 66, 255))
    shade = [(120, 110, 90, 255), (250, 220, 120, 255), (255, 200, 60, 255)][glow]
    image.fill_polygon([(8, 14), (40, 14), (46, 44), (2, 44)], shade)
    image.fill_rect(14, 44, 20, 6, (60, 60, 66, 255))
    if glow:
        image.fill_ellipse(24, 58, 10 + 2 * glow, 8 + 2 * glow, (255, 240, 170, 140))
    return image


def _crack(stage):
    """A crack in the plaster, longer and wider with each stage."""
    image = png.Image(60, 90)
    ink = (40, 30, 24, 255)
    points = [(30, 2), (24, 20), (34, 38), (22, 56), (32, 74), (26, 88)]
    reach = 2 + 2 * stage
    for (x0, y0), (x1, y1) in zip(points[:reach], points[1:reach]):
        steps = max(abs(x1 - x0), abs(y1 - y0))
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i / steps
            y = y0 + (y1 - y0) * i / steps
            image.fill_ellipse(x, y, 1 + stage, 1 + stage, ink)
    return image


def _stone():
    image = png.Image(44, 32)
    image.fill_ellipse(22, 17, 21, 14, (120, 120, 124, 255))
    image.fill_ellipse(17, 12, 8, 5, (160, 160, 166, 255))
    return image


def _hole():
    image = png.Image(72, 32)
    image.fill_ellipse(36, 16, 35, 15, (56, 40, 28, 255))
    image.fill_ellipse(36, 17, 29, 11, (14, 10, 8, 255))
    return image


def _cat(on_curtain):
    """A black cat sitting, or stretched out on the curtain rail."""
    image = png.Image(64, 48)
    black = (24, 22, 26, 255)
    if on_curtain:
        image.fill_rect(0, 30, 64, 6, (150, 40, 50, 255))
        image.fill_ellipse(30, 24, 24, 9, black)
        image.fill_ellipse(54, 20, 9, 8, black)
        image.fill_polygon([(48, 14), (51, 6), (54, 13)], black)
        image.fill_polygon([(56, 13), (60, 6), (62, 15)], black)
        image.fill_rect(2, 24, 10, 3, black)
    else:
        image.fill_ellipse(30, 34, 18, 13, black)
        image.fill_ellipse(30, 15, 11, 10, black)
        image.fill_polygon([(20, 10), (22, 0), (27, 7)], black)
        image.fill_polygon([(33, 7), (38, 0), (40, 10)], black)
        image.fill_ellipse(26, 14, 2, 2, (200, 220, 80, 255))
        image.fill_ellipse(34, 14, 2, 2, (200, 220, 80, 255))
        image.fill_rect(46, 38, 16, 4, black)
    return image


def _chest():
    image = png.Image(90, 60)
    image.fill_rect(0, 16, 90, 44, (110, 70, 34, 255))
    image.fill_ellipse(45, 16, 45, 14, (130, 84, 42, 255))
    image.fill_rect(0, 26, 90, 5, (70, 60, 50, 255))
    image.fill_rect(40, 24, 10, 14, (210, 180, 90, 255))
    return image


def _ring():
    image = png.Image(40, 40)
    image.fill_ellipse(20, 24, 15, 14, (220, 180, 60, 255))
    # The hole of the band: cleared, as a blended fill of clear changes nothing.
    for y in range(40):
        for x in range(40):
            if ((x + 0.5 - 20) / 10) ** 2 + ((y + 0.5 - 24) / 9) ** 2 <= 1.0:
                image.set(x, y, (0, 0, 0, 0))
    image.fill_polygon([(20, 0), (27, 9), (20, 13), (13, 9)], (160, 220, 250, 255))
    return image


def _darkness(width, height):
    """The dark corner: nearly opaque black, softer towards its edges."""
    image = png.Image(width, height)
    for y in range(height):
        for x in range(width):
            edge = min(x, y, width - 1 - x, height - 1 - y)
            image.set(x, y, (0, 0, 0, min(235, 120 + 4 * edge)))
    return image


def _lantern_ray(size=RAY_SIZE):
    """The ray: white, its alpha 255 in the middle falling to 0 at the rim."""
    image = png.Image(size, size)
    c = size / 2
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - c, y + 0.5 - c) / c
            alpha = int(round(255 * max(0.0, 1.0 - d)))
            if alpha:
                image.set(x, y, (255, 255, 255, alpha))
    return image


# ---- The stage -------------------------------------------------------------------------

def _actions(level, base, entries):
    """A script list at `base`: its "actions" value and one set per entry."""
    level[base] = {"actions": "; ".join(name for name, _ in entries)}
    for name, attributes in entries:
        level[base + "/" + name] = attributes


def _hall(content):
    level = {}
    _add_picture(content, "lamp", _lamp(0), {"object_type": "button", "position": "250; 60",
                                             "deep_level": 16})
    content.add(HALL + "buttons/lamp_active.png", _lamp(1).encode())
    content.add(HALL + "buttons/lamp_selected.png", _lamp(2).encode())
    _actions(level, HALL_OBJECTS + "lamp/button/actions", [("set_mark", {"name": LAMP_MARK})])

    # The crack's stages share one place; only the current one is shown.
    for stage in range(3):
        name = "crack_%d" % (stage + 1)
        _add_picture(content, name, _crack(stage), {"object_type": "dynamic",
                                                    "position": "600; 270", "deep_level": 17})
        level[HALL_OBJECTS + name] = {"dynamic_object_name": "crack", "stage": stage}

    _add_picture(content, "hole", _hole(), {"object_type": "material", "position": "760; 600",
                                            "deep_level": 18})
    _add_picture(content, "stone", _stone(), {"object_type": "object_in_hand",
                                              "position": "960; 500", "deep_level": 19})
    level[HALL_OBJECTS + "stone"] = {"place_back": "true"}
    level[HALL_OBJECTS + "stone/use_on_objects"] = {"objects": "hole"}
    _actions(level, HALL_OBJECTS + "stone/use_on_objects/hole", [
        ("hide_object", {"name": "stone", "hide_time": "0.30"}),
        ("set_mark", {"name": "stone_in_hole"})])

    # The cat: sitting on the floor at once (clear of the task panels along
    # the bottom edge), on the curtain at the end.
    for name, stage, position, delay in (("cat_sitting", 0, "520; 600", 0),
                                         ("cat_on_curtain", 1, "880; 40", 1)):
        _add_picture(content, name, _cat(stage == 1), {"object_type": "cat",
                                                       "position": position,
                                                       "deep_level": 60})
        level[HALL_OBJECTS + name] = {"cat_stage": stage, "cat_stage_delay": delay}

    # Lighting the lamp opens the curtain for the cat.
    _actions(level, HALL_TRIGGERS + TRIGGER + "/actions", [("set_mark", {"name": "curtain_opened"})])
    level[HALL_TRIGGERS + TRIGGER + "/conditions"] = {"conditions": "have_marks"}
    level[HALL_TRIGGERS + TRIGGER + "/conditions/have_marks"] = {"keys": LAMP_MARK}
    xml.merge(content.tree("xml/levels/hall.xml"), level)
    _append_stored(content, "on_start", [("set_mark", {"name": "cat_enabled"}),
                                          ("start_trigger", {"name": TRIGGER})])
    _object_names(content, {"lamp": "Wall lamp", "crack_1": "Crack", "crack_2": "Crack",
                            "crack_3": "Crack", "hole": "Hole", "stone": "Stone",
                            "cat_sitting": "Black cat", "cat_on_curtain": "Black cat"})


def _cellar(content):
    # The ring stays hidden until the chest opens; the chest opens only for
    # a player who has been in the hall (a global mark the hall's start sets).
    _add_picture(content, "chest", _chest(), {"object_type": "container",
                                              "position": "280; 600", "deep_level": 35,
                                              "container_items": "ring"}, CELLAR)
    chest = CELLAR_OBJECTS + "chest/container/conditions"
    xml.merge(content.tree("xml/levels/cellar.xml"), {
        chest: {"conditions": "have_global_marks"},
        chest + "/have_global_marks": {"keys": CHEST_GATE_MARK}})
    # The chest's darkening lies just below its lowest item: the ring is the
    # cellar's topmost picture, so that everything else is darkened too.
    _add_picture(content, "ring", _ring(), {"object_type": "item_by_name",
                                            "position": "480; 330", "deep_level": 95,
                                            "group": CELLAR_GROUP, "visible": "false"}, CELLAR)
    # Taking the ring shuts the chest: its darkening would otherwise take
    # the next click meant for the rest of the cellar.
    xml.merge(content.tree("xml/levels/cellar.xml"),
              {"root/scenes/cellar/objects/chest/container": {"closers": "ring"}})
    _add_picture(content, "darkness", _darkness(300, 300), {"object_type": "darkness",
                                                            "position": "700; 40",
                                                            "deep_level": 90}, CELLAR)
    _append_stored(content, "on_start", [("lantern_on", {})], "cellar")
    content.add("data/gui/lantern/lantern_ray.png", _lantern_ray().encode())
    _object_names(content, {"chest": "Old chest", "ring": "Gold ring", "darkness": "Dark corner"},
                  "cellar")


def build(content, args):
    _hall(content)
    _cellar(content)
