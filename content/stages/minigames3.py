"""The garden, the scenario's last scene: as it starts, its level starts a
find-the-differences game over two boards (one painting twice, five
candidate differences of which three are drawn; some cast shadows), whose
progress the easel's task entry shows. Finding all three takes the easel's
entry and starts the bats: three 3D-animated bats over the garden, listed by
name, each shot by a click and flown into its cell of the task panel. The
last bat taken ends the scene and the scenario."""

import math
import random

from lib import png, wav, xml
from stages.hints import _list
from stages.minigames2 import ring
from stages.scenes import SCREEN_H, SCREEN_W, Scene, _shadow, append_scene
from stages.startup import screen_position, screen_quad, write_a3d
from stages.tasks import _append_stored

NAME = "garden"
FOLDER = "data/objects/garden/"
LEVEL = "xml/levels/garden.xml"
OBJECTS = "root/scenes/garden/objects/"

BOARDS = "twin_paintings"
BOARDS_PATH = "root/scenes/garden/mini_games/" + BOARDS
BOARDS_MARK = "paintings_matched"
# The easel: the task entry whose title counts the finds (its group names
# the game).
EASEL = "easel"
# The game's control covers the screen; a click on the second board is
# tested where it lies on the first, so the first board is the control's
# top-left corner.
PAINTING = (480, 360)
# Where the control stands: low enough that the hint's ring of stars
# (radius 125) around the highest difference clears the interface bar, and
# high enough that the lowest one's clears the task panel.
BOARDS_AT = (0, 120)
FIRST_BOARD = (0, 0)
SECOND_BOARD = (512, 0)
SECOND_CURSOR_SIZE = 25
# The second cursor's picture is placed by its corner: the offset puts the
# ring's middle on the mirrored point.
SECOND_CURSOR_OFFSET = (-(SECOND_CURSOR_SIZE // 2), -(SECOND_CURSOR_SIZE // 2))
DIFF_COUNT = 3
# The candidates, drawn on the first board only: (name, place in the
# painting, shadow).
DIFFERENCES = (
    ("diff_sun", (380, 30), True),
    ("diff_bird", (200, 60), False),
    ("diff_flower", (80, 290), True),
    ("diff_cloud", (50, 40), False),
    ("diff_apple", (280, 190), False),
)
DIFF_SIZE = 40
SHADOW = (4, 4)

# The gate stands on the grass below the first board and above the task
# panels, so that the boards never hide it.
GATE_AT = (40, 510)
GATE_SIZE = (120, 160)

BATS = "night_bats"
BATS_PATH = "root/scenes/garden/mini_games/" + BATS
BATS_GROUP = "garden_bats"
# The bats' top-left corners and their still pictures' size.
BAT_PLACES = ((200, 420), (500, 390), (780, 430))
BAT_SIZE = (64, 40)


# ---- Pictures --------------------------------------------------------------------------

def _painting():
    """The garden painting both boards show."""
    width, height = PAINTING
    image = png.Image(width, height)
    image.vertical_gradient((120, 170, 220, 255), (190, 220, 240, 255))
    image.fill_rect(0, 240, width, height - 240, (80, 140, 60, 255))
    image.fill_ellipse(160, 252, 210, 52, (96, 156, 70, 255))
    # A cottage and a tree.
    image.fill_rect(292, 172, 120, 94, (200, 170, 130, 255))
    image.fill_polygon([(280, 176), (426, 176), (352, 120)], (150, 60, 50, 255))
    image.fill_rect(340, 220, 26, 46, (90, 60, 40, 255))
    image.fill_rect(128, 146, 18, 120, (100, 70, 40, 255))
    image.fill_ellipse(137, 132, 58, 52, (50, 110, 50, 255))
    for x in range(0, width, 8):
        image.fill_rect(x, 314, 4, 2, (60, 120, 50, 255))
    # A frame.
    for x, y, w, h in ((0, 0, width, 8), (0, height - 8, width, 8), (0, 0, 8, height),
                       (width - 8, 0, 8, height)):
        image.fill_rect(x, y, w, h, (110, 84, 56, 255))
    return image


def _difference(name):
    image = png.Image(DIFF_SIZE, DIFF_SIZE)
    c = DIFF_SIZE / 2
    if name == "diff_sun":
        for i in range(8):
            a = i * math.pi / 4
            image.fill_polygon([(c + 8 * math.cos(a - 0.3), c + 8 * math.sin(a - 0.3)),
                                (c + 19 * math.cos(a), c + 19 * math.sin(a)),
                                (c + 8 * math.cos(a + 0.3), c + 8 * math.sin(a + 0.3))],
                               (255, 200, 40, 255))
        image.fill_ellipse(c, c, 11, 11, (255, 220, 60, 255))
    elif name == "diff_bird":
        image.fill_polygon([(4, 18), (20, 24), (36, 18), (20, 30)], (40, 40, 50, 255))
    elif name == "diff_flower":
        for i in range(5):
            a = i * 2 * math.pi / 5
            image.fill_ellipse(c + 9 * math.cos(a), c - 4 + 9 * math.sin(a), 6, 6,
                               (230, 90, 140, 255))
        image.fill_ellipse(c, c - 4, 5, 5, (250, 220, 80, 255))
        image.fill_rect(19, 24, 2, 16, (40, 120, 40, 255))
    elif name == "diff_cloud":
        for x, y, r in ((12, 24, 9), (22, 18, 11), (31, 24, 8)):
            image.fill_ellipse(x, y, r, r, (250, 250, 255, 255))
    else:
        image.fill_ellipse(c, c + 2, 13, 13, (200, 40, 40, 255))
        image.fill_rect(19, 4, 2, 8, (90, 60, 30, 255))
        image.fill_ellipse(26, 8, 6, 3, (60, 140, 50, 255))
    return image


def _gate(opened):
    """A wooden garden gate between two posts: pickets with gaps the garden
    shows through, or, opened, the leaf swung in against one post."""
    width, height = GATE_SIZE
    image = png.Image(width, height)
    wood, dark = (150, 108, 64, 255), (96, 66, 38, 255)
    for x in (0, width - 12):
        image.fill_rect(x, 0, 12, height, dark)
    if opened:
        image.fill_polygon([(12, 24), (40, 40), (40, height - 4), (12, height - 20)], wood)
        return image
    for x in range(15, width - 15, 16):
        image.fill_rect(x, 16, 10, height - 20, wood)
        image.fill_polygon([(x, 16), (x + 5, 8), (x + 10, 16)], wood)
    for y in (34, height - 34):
        image.fill_rect(12, y, width - 24, 10, wood)
    return image


def _second_cursor():
    # An odd size: the ring's middle is one pixel, the one that points.
    image = ring(SECOND_CURSOR_SIZE, 7, 11, (255, 240, 120), 200)
    middle = SECOND_CURSOR_SIZE // 2
    image.fill_rect(middle - 1, middle - 1, 3, 3, (255, 240, 120, 255))
    return image


def _easel():
    image = png.Image(70, 100)
    wood = (120, 84, 50, 255)
    image.fill_polygon([(30, 0), (40, 0), (70, 100), (62, 100)], wood)
    image.fill_polygon([(30, 0), (40, 0), (8, 100), (0, 100)], wood)
    image.fill_rect(6, 18, 58, 40, (236, 226, 200, 255))
    image.fill_rect(10, 22, 24, 32, (120, 170, 220, 255))
    image.fill_rect(36, 22, 24, 32, (120, 170, 220, 255))
    return image


def _bat(colour=(36, 30, 44, 255)):
    width, height = BAT_SIZE
    image = png.Image(width, height)
    c = width / 2
    image.fill_polygon([(c, 14), (2, 4), (8, 20), (2, 30), (c, 24)], colour)
    image.fill_polygon([(c, 14), (width - 2, 4), (width - 8, 20), (width - 2, 30), (c, 24)],
                       colour)
    image.fill_ellipse(c, 20, 7, 10, colour)
    image.fill_polygon([(c - 6, 12), (c - 3, 4), (c - 1, 12)], colour)
    image.fill_polygon([(c + 6, 12), (c + 3, 4), (c + 1, 12)], colour)
    image.set(int(c) - 3, 16, (255, 200, 60, 255))
    image.set(int(c) + 2, 16, (255, 200, 60, 255))
    return image


def bat_description(texture, seconds=1.0, steps=8):
    """A bat for the .a3d writer: its picture on one quad over its box,
    beating its wings (a squeeze across and back) as it hovers."""
    width, height = BAT_SIZE
    lines = screen_quad(texture, width, height)
    for i in range(steps + 1):
        t = seconds * i / steps
        lines.append(screen_position(t, width / 2,
                                     height / 2 + 3 * math.sin(2 * math.pi * i / steps)))
        lines.append("scale %.6f %.6f 1 1" % (t, 1.0 - 0.25 * abs(math.sin(math.pi * i / steps))))
    return "\n".join(lines) + "\n"


def _garden_background():
    rng = random.Random(1301)
    image = png.Image(SCREEN_W, SCREEN_H)
    image.vertical_gradient((30, 34, 70, 255), (70, 90, 110, 255))
    image.fill_rect(0, 520, SCREEN_W, SCREEN_H - 520, (44, 80, 40, 255))
    for _ in range(40):
        x = rng.randrange(SCREEN_W)
        image.fill_rect(x, 500 + rng.randrange(20), 3, 20, (30, 60, 30, 255))
    image.fill_ellipse(900, 80, 34, 34, (240, 236, 200, 255))
    return image


def _chirp(seed):
    rng = random.Random(seed)
    samples = []
    for i in range(int(wav.RATE * 0.5)):
        t = i / wav.RATE
        chirp = math.sin(2 * math.pi * (2400 + 1400 * math.sin(t * 30)) * t)
        samples.append(0.3 * chirp * math.exp(-t * 6) + 0.02 * (rng.random() * 2 - 1))
    return samples


def _found_sound():
    samples = []
    for i in range(int(wav.RATE * 0.3)):
        t = i / wav.RATE
        frequency = 660 if t < 0.1 else 990
        samples.append(0.4 * math.sin(2 * math.pi * frequency * t) * math.exp(-t * 6))
    return samples


# ---- The stage -------------------------------------------------------------------------

def _scene():
    objects = [
        ("door", _gate(False), {"object_type": "material",
                                "position": "%d; %d" % GATE_AT, "deep_level": 10},
         False, True, _gate(True)),
        (EASEL, _easel(), {"object_type": "find_differencies", "position": "880; 560",
                           "deep_level": 20, "group": BOARDS}, True, False, None)]
    for index, (x, y) in enumerate(BAT_PLACES):
        objects.append(("bat_%d" % (index + 1), _bat(), {
            "object_type": "item_by_name", "position": "%d; %d" % (x, y),
            "deep_level": 30 + index, "group": BATS_GROUP, "visible": "false"},
            False, False, None))
    names = {"image": "Garden", "door": "Garden gate", EASEL: "Paintings: %found% of %total%",
             "acorn": "Acorn"}
    names.update({"bat_%d" % (i + 1): "Bat" for i in range(len(BAT_PLACES))})
    return Scene(NAME, "garden", _garden_background(), objects,
                 ("acorn", _acorn(), {"object_type": "image", "position": "400; 300",
                                      "deep_level": 5}),
                 {"crickets": _chirp(1310)}, names)


def _acorn():
    image = png.Image(30, 36)
    image.fill_ellipse(15, 22, 11, 13, (150, 100, 50, 255))
    image.fill_ellipse(15, 10, 13, 7, (100, 70, 40, 255))
    return image


def _boards(content, level):
    base = FOLDER + "mini_games/" + BOARDS + "/"
    records = []
    painting = _painting().encode()
    for index, (x, y) in enumerate((FIRST_BOARD, SECOND_BOARD)):
        name = "painting_%d" % (index + 1)
        content.add(base + name + ".png", painting)
        records.append(xml.element(name, {"position": "%d; %d" % (x, y), "deep_level": 1}))
    for depth, (name, (x, y), shadow) in enumerate(DIFFERENCES):
        picture = _difference(name)
        content.add(base + name + ".png", picture.encode())
        bx, by = FIRST_BOARD
        attributes = {"position": "%d; %d" % (bx + x, by + y), "deep_level": 2 + depth}
        if shadow:
            content.add(base + "shadows/" + name + "_shadow.png", _shadow(picture).encode())
            attributes["shadow_offset"] = "%d; %d" % SHADOW
        records.append(xml.element(name, attributes))
        level[BOARDS_PATH + "/objects/" + name] = {"diff": "true"}
    content.add(base + "layer_positions.xml", xml.document(xml.element("root", None, records)))
    content.add("data/gui/cursors/find_differencies_second_cursor.png",
                _second_cursor().encode())
    content.add(FOLDER + "sounds/find_differencies.wav", wav.encode(_found_sound()))

    level[BOARDS_PATH] = {"position": "%d; %d" % BOARDS_AT,
                          "dimensions": "%d; %d" % (SCREEN_W, SCREEN_H - BOARDS_AT[1]),
                          "diff_count": DIFF_COUNT,
                          "second_cursor_offset": "%d; %d" % SECOND_CURSOR_OFFSET}
    for key, (x, y) in (("first_board", FIRST_BOARD), ("second_board", SECOND_BOARD)):
        level[BOARDS_PATH + "/" + key] = {"position": "%d; %d" % (x, y),
                                          "dimensions": "%d; %d" % PAINTING}
    _list(level, BOARDS_PATH + "/actions", [
        ("set_global_mark", {"name": BOARDS_MARK}),
        ("take_object", {"name": EASEL, "instantly": "true"}),
        # A moment later: the game has left and given the scene's clicks
        # back before the bats take the scene's input.
        ("start_mini_game", {"type": "shoot_bats", "name": BATS, "action_delay": "0.10"})])
    level[OBJECTS + EASEL] = {"group": BOARDS}


def _bats(content, args, level):
    folder = FOLDER + "bats/"
    # The animations' textures: a "texture_<n>" picture beside them is no
    # resource of its own.
    content.add(folder + "texture_1.png", _bat((30, 24, 40, 255)).encode())
    for index in range(len(BAT_PLACES)):
        name = "bat_%d" % (index + 1)
        content.add(folder + name + ".a3d", write_a3d(args.a3d_tool, bat_description(
            "texture_1.png", seconds=0.8 + 0.2 * index)))
        level[OBJECTS + name + "/states/flying"] = {"resource_id": "bats/" + name}
    level[BATS_PATH] = {"bats": "; ".join("bat_%d" % (i + 1) for i in range(len(BAT_PLACES)))}


def build(content, args):
    append_scene(content, _scene())
    level = {}
    _boards(content, level)
    _bats(content, args, level)
    xml.merge(content.tree(LEVEL), level)
    # One entry per action: a repeated action takes a number suffix.
    _append_stored(content, "on_start", [
        ("enable_group", {"name": BOARDS}),
        ("enable_group_2", {"name": BATS_GROUP})] + [
        ("set_object_state_%d" % (i + 1), {"object_name": "bat_%d" % (i + 1),
                                           "state_name": "flying"})
        for i in range(len(BAT_PLACES))] + [
        ("start_mini_game", {"type": "find_differencies", "name": BOARDS})], NAME)
