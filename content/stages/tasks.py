"""Hidden-object tasks in the hall: six shapes asked for by name (the moon
with a shadow, the star with an input mask), two coins standing for one
entry, a feather and a leaf asked for by their silhouettes; the scripts that
enable their groups, the two task panels' layouts, the names and titles, the
star trail's particle description and picture, and the take sounds. The
cellar asks for one floppy disk: a scene without any task completes at once,
before the player could reach its computer."""

import math
import random
import struct

from lib import png, wav, xml
from stages.scenes import SHADOW_OFFSET, _input_mask, _shadow

E = xml.element

HALL = "data/objects/hall/"
CELLAR = "data/objects/cellar_stuff/"
LEVEL = "xml/levels/hall.xml"
OBJECTS = "root/scenes/hall/objects/"
# The group of the shapes and the coins' entry, the group of the coins
# themselves (never enabled: the entry stands for them), the silhouettes'.
SHAPES_GROUP = "shapes"
COINS_GROUP = "coin_copies"
CONTOUR_GROUP = "keepsakes"
CELLAR_GROUP = "cellar_finds"
MULTI_NAME = "coin"
BY_NAME_PANEL = "root/gui/necessary_objects_by_name"
BY_CONTOUR_PANEL = "root/gui/necessary_objects_by_contour"
CELL = 50


# ---- Pictures --------------------------------------------------------------------------

def star_points(cx, cy, outer, inner):
    """A five-pointed star's outline, its first point straight up."""
    points = []
    for i in range(10):
        radius = outer if i % 2 == 0 else inner
        angle = -math.pi / 2 + i * math.pi / 5
        points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return points


def _star(size=44, colour=(240, 200, 60, 255)):
    image = png.Image(size, size)
    c = size / 2
    image.fill_polygon(star_points(c, c, size / 2 - 1, size / 5), colour)
    return image


def _moon():
    image = png.Image(40, 48)
    image.fill_ellipse(20, 24, 18, 22, (230, 230, 190, 255))
    # The dark side cut away.
    for y in range(48):
        for x in range(40):
            dx, dy = (x + 0.5 - 30) / 16, (y + 0.5 - 20) / 20
            if dx * dx + dy * dy <= 1.0:
                image.set(x, y, (0, 0, 0, 0))
    return image


def _heart():
    image = png.Image(44, 40)
    red = (200, 40, 60, 255)
    image.fill_ellipse(12, 13, 11, 11, red)
    image.fill_ellipse(32, 13, 11, 11, red)
    image.fill_polygon([(2, 17), (42, 17), (22, 39)], red)
    return image


def _diamond():
    image = png.Image(36, 48)
    image.fill_polygon([(18, 0), (36, 16), (18, 48), (0, 16)], (90, 200, 230, 255))
    image.fill_polygon([(18, 0), (27, 16), (9, 16)], (170, 235, 250, 255))
    return image


def _cross():
    image = png.Image(40, 40)
    green = (60, 150, 70, 255)
    image.fill_rect(14, 0, 12, 40, green)
    image.fill_rect(0, 14, 40, 12, green)
    return image


def _drop():
    image = png.Image(30, 44)
    blue = (50, 90, 200, 255)
    image.fill_ellipse(15, 30, 14, 14, blue)
    image.fill_polygon([(15, 0), (28, 26), (2, 26)], blue)
    image.fill_ellipse(10, 30, 3, 5, (200, 220, 255, 255))
    return image


def _coin(tilt):
    image = png.Image(32, 32)
    image.fill_ellipse(16, 16, 15, 15 - tilt, (150, 110, 20, 255))
    image.fill_ellipse(16, 16, 12, 12 - tilt, (230, 190, 60, 255))
    image.fill_rect(14, 9 + tilt, 4, 14 - 2 * tilt, (170, 130, 30, 255))
    return image


def _feather():
    image = png.Image(30, 70)
    image.fill_ellipse(15, 32, 12, 30, (220, 220, 230, 255))
    image.fill_rect(14, 4, 2, 66, (120, 110, 100, 255))
    return image


def _leaf():
    image = png.Image(56, 36)
    image.fill_ellipse(26, 18, 24, 14, (110, 160, 50, 255))
    image.fill_polygon([(48, 17), (56, 15), (56, 19), (48, 19)], (90, 120, 40, 255))
    image.fill_rect(6, 17, 42, 2, (70, 110, 30, 255))
    return image


def _floppy():
    image = png.Image(36, 36)
    image.fill_rect(0, 0, 36, 36, (40, 40, 48, 255))
    image.fill_rect(8, 0, 20, 12, (180, 180, 190, 255))
    image.fill_rect(20, 2, 5, 8, (40, 40, 48, 255))
    image.fill_rect(5, 18, 26, 16, (230, 230, 220, 255))
    return image


def _sick_star():
    """The trail's particle: a small soft yellow star."""
    image = png.Image(16, 16)
    for y in range(16):
        for x in range(16):
            d = math.hypot(x + 0.5 - 8, y + 0.5 - 8)
            alpha = max(0, int(255 * (1 - d / 8)))
            if alpha:
                image.set(x, y, (255, 240, 150, alpha))
    star = _star(16, (255, 255, 220, 255))
    for y in range(16):
        for x in range(16):
            if star.get(x, y)[3]:
                image.set(x, y, star.get(x, y))
    return image


def _contours_back(width, height):
    image = png.Image(width, height)
    image.fill_rect(0, 0, width, height, (40, 30, 24, 220))
    image.fill_rect(2, 2, width - 4, height - 4, (70, 54, 40, 220))
    return image


def _delimiter():
    image = png.Image(4, 24)
    image.fill_rect(1, 0, 2, 24, (230, 200, 140, 255))
    return image


# ---- The particle description ------------------------------------------------------------

def psi_record(blend, rate, lifetime, life, direction, spread, speed, gravity, radial,
               tangential, size, spin, colour_start, colour_end, variation):
    """The 128-byte little-endian record of a .psi file: the eight speed and
    acceleration values are stored times 100."""
    scaled = [v * 100.0 for v in speed + gravity + radial + tangential]
    record = struct.pack("<ii5fB3x8f6f4f4f2f", blend, rate, lifetime, life[0], life[1],
                         direction, spread, 0, *scaled, *size, *spin, *colour_start,
                         *colour_end, *variation)
    assert len(record) == 128
    return record


def _take_item_psi():
    # A short puff of additive stars around the flying picture, drifting
    # down and fading out.
    return psi_record(0, 60, 0.1, (0.3, 0.6), 0.0, 2 * math.pi, (0.2, 0.8), (0.01, 0.03),
                      (0.0, 0.1), (-0.1, 0.1), (0.8, 0.2, 0.3), (1.0, 4.0, 0.5),
                      (1.0, 0.95, 0.6, 1.0), (1.0, 0.6, 0.2, 0.0), (0.1, 0.1))


# ---- Sounds ------------------------------------------------------------------------------

def _sparkle(seed, start, end, seconds):
    rng = random.Random(seed)
    samples = []
    for i in range(int(wav.RATE * seconds)):
        t = i / wav.RATE
        frequency = start + (end - start) * t / seconds
        envelope = min(1.0, t * 200.0) * math.exp(-t * 8.0)
        samples.append(0.4 * envelope * (math.sin(2 * math.pi * frequency * t) +
                                         0.05 * (rng.random() * 2 - 1)))
    return samples


# ---- The stage -------------------------------------------------------------------------

# (name, picture, x, y, shadow, input mask)
def _by_name_items():
    return [
        ("star", _star(), 60, 200, False, True),
        ("moon", _moon(), 330, 300, True, False),
        ("heart", _heart(), 580, 420, False, False),
        ("diamond", _diamond(), 900, 150, False, False),
        ("cross", _cross(), 120, 620, False, False),
        ("drop", _drop(), 880, 620, False, False),
    ]


def _add_picture(content, name, picture, attributes, folder=HALL):
    content.add(folder + name + ".png", picture.encode())
    content.tree(folder + "layer_positions.xml")[2].append(E(name, attributes))


def _append_stored(content, list_name, entries, scene="hall"):
    """Adds entries to one of a scene's stored lists ("on_start", ...)."""
    root = content.tree("xml/levels/" + scene + ".xml")
    node = root
    for part in ("scenes", scene, "stored_actions", list_name):
        node = xml.child(node, part)
    names = [n.strip() for n in dict(node[1]).get("actions", "").split(";") if n.strip()]
    for entry, attributes in entries:
        names.append(entry)
        node[2].append(E(entry, attributes))
    xml.merge(root, {"root/scenes/%s/stored_actions/%s" % (scene, list_name): {
        "actions": "; ".join(names)}})


def _object_names(content, names, scene="hall"):
    for node in content.strings:
        if node[0] == "object_names":
            xml.merge(node, {"object_names/" + scene: names})
            return
    raise ValueError("the scenes' names come first")


def build(content, args):
    level = {}
    depth = 40
    for name, picture, x, y, shadow, mask in _by_name_items():
        _add_picture(content, name, picture, {"object_type": "item_by_name",
                                              "position": "%d; %d" % (x, y),
                                              "deep_level": depth, "group": SHAPES_GROUP})
        depth += 1
        if shadow:
            content.add(HALL + "shadows/" + name + "_shadow.png", _shadow(picture).encode())
            content.tree(HALL + "layer_positions.xml")[2].append(E(name + "_shadow", {
                "position": "%d; %d" % (x + SHADOW_OFFSET[0], y + SHADOW_OFFSET[1])}))
        if mask:
            content.add(HALL + "inputs/" + name + "_input.png", _input_mask(picture).encode())

    # Two coins, one entry: the copies sit in a group no script enables.
    for name, tilt, x, y in (("coin_a", 0, 340, 520), ("coin_b", 4, 620, 650)):
        _add_picture(content, name, _coin(tilt), {"object_type": "item_by_name",
                                                  "position": "%d; %d" % (x, y),
                                                  "deep_level": depth, "group": COINS_GROUP})
        depth += 1
        level[OBJECTS + name] = {"multi_object_name": MULTI_NAME}
    level[OBJECTS + MULTI_NAME] = {"group": SHAPES_GROUP}

    for name, picture, x, y in (("feather", _feather(), 40, 420), ("leaf", _leaf(), 640, 40)):
        _add_picture(content, name, picture, {"object_type": "item_by_contour",
                                              "position": "%d; %d" % (x, y),
                                              "deep_level": depth})
        depth += 1
        level[OBJECTS + name] = {"contour_group": CONTOUR_GROUP}
    xml.merge(content.tree(LEVEL), level)

    # The groups come into play as the scene starts.
    _append_stored(content, "on_start", [
        ("enable_group", {"name": SHAPES_GROUP}),
        ("enable_items_by_contour", {"group": CONTOUR_GROUP})])

    # The cellar's one find.
    _add_picture(content, "floppy", _floppy(), {"object_type": "item_by_name",
                                                "position": "760; 660", "deep_level": 40,
                                                "group": CELLAR_GROUP}, CELLAR)
    _append_stored(content, "on_start", [("enable_group", {"name": CELLAR_GROUP})], "cellar")
    _object_names(content, {"floppy": "Floppy disk"}, "cellar")

    # The panels: the row of names along the bottom, the silhouettes in the
    # bottom-left corner.
    content.add("data/gui/interface/contours_back.png",
                _contours_back(2 * CELL + 30, CELL + 20).encode())
    content.add("data/gui/interface/task_delimiter.png", _delimiter().encode())
    xml.merge(content.tree("xml/properties.xml"), {
        BY_NAME_PANEL: {"position": "180; 716", "dimensions": "664; 40", "slot_distance": 24,
                        "delimeter_image": "interface/task_delimiter",
                        "delimeter_offset": "0; 8"},
        BY_CONTOUR_PANEL: {"position": "20; 688", "dimensions": "%d; %d" % (
            2 * CELL + 30, CELL + 20), "cell_dim": "%d; %d" % (CELL, CELL)},
        BY_CONTOUR_PANEL + "/cells/cell_1": {"position": "10; 10",
                                             "dimensions": "%d; %d" % (CELL, CELL)},
        BY_CONTOUR_PANEL + "/cells/cell_2": {"position": "%d; 10" % (CELL + 20),
                                             "dimensions": "%d; %d" % (CELL, CELL)},
    })
    xml.merge(content.tree("xml_en/properties_en.xml"), {
        BY_NAME_PANEL: {"font": "arial12", "small_font": "arial12",
                        "color": "250; 236; 200; 255", "active_color": "255; 255; 120; 255"},
    })

    # The trail behind a flying item, and the take sounds.
    content.add("data/psi/take_item.psi", _take_item_psi())
    content.add("data/gui/particles/sick_star_2.png", _sick_star().encode())
    content.add("data/sounds/take_item_by_name.wav", wav.encode(_sparkle(731, 900, 1800, 0.4)))
    content.add("data/sounds/take_item_by_contour.wav",
                wav.encode(_sparkle(732, 1400, 700, 0.4)))

    # Names and the multi item's title.
    _object_names(content, {"star": "Gold star", "moon": "Crescent moon", "heart": "Red heart",
                            "diamond": "Blue diamond", "cross": "Green cross",
                            "drop": "Water drop", MULTI_NAME: "Old coins",
                            "coin_a": "Old coin", "coin_b": "Old coin",
                            "feather": "White feather", "leaf": "Oak leaf"})
    content.strings.append(E("tasks", None, [
        E("multi_item_by_name", {"title": "%name% (%count%)"})]))
