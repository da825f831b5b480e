"""The observatory, the scenario's third scene: as it starts, its level
starts a star sky over the whole screen, two figures to join (the lyre of
three stars, the crown of four) with their thumbnails, titles, line dot and
highlight; joining both gives the scene's clicks back. Then the chart desk
starts the shyup puzzle: three numbered star charts to lay on their own
slots, the meter showing the number of the chart lying on it. A press beside
the board leaves the puzzle as it is; the desk resumes it. Sorting the charts
takes the scene's one listed find, which ends the scene."""

import math
import random

from lib import png, wav
from stages.clicks import _text
from stages.hints import _list
from stages.scenes import SCREEN_H, SCREEN_W, Scene, _door, append_scene
from stages.tasks import _append_stored, _star

from lib import xml

NAME = "observatory"
FOLDER = "data/objects/observatory/"
LEVEL = "xml/levels/observatory.xml"
OBJECTS = "root/scenes/observatory/objects/"
GROUP = "observatory_finds"
# The listed find the sorted charts give.
FIND = "star_chart"
DESK = "chart_desk"

SKY = "night_sky"
SKY_PATH = "root/scenes/observatory/mini_games/" + SKY
SKY_MARK = "stars_joined"
# The stars: their folder below the scene's, and per figure its stars'
# top-left corners in the order the figure joins them.
STARS_FOLDER = "mini_games/" + SKY + "/stars"
STAR_SIZE = 20
FIGURES = (
    ("lyre", ((300, 200), (360, 290), (300, 380))),
    ("crown", ((600, 180), (680, 230), (760, 180), (840, 240))),
)
THUMB_SIZE = (96, 64)
TITLES = {"lyre": "The Lyre", "crown": "The Crown"}

CHART = "star_chart_puzzle"
CHART_PATH = "root/scenes/observatory/mini_games/" + CHART
CHART_MARK = "charts_sorted"
FIELD = (212, 134)
FIELD_SIZE = (600, 500)
ITEM = 64
# Per chart: its value, where it starts (in the control, the whole screen)
# and its own slot (in the field).
CHARTS = ((3, (262, 314), (100, 330)), (7, (430, 314), (268, 330)), (12, (598, 314), (436, 330)))
METER = (268, 40)
METER_TEXT = (248, 112, 104, 28)

INK = (250, 236, 200, 255)


# ---- Pictures --------------------------------------------------------------------------

def _sky():
    rng = random.Random(1201)
    image = png.Image(SCREEN_W, SCREEN_H)
    image.vertical_gradient((8, 12, 36, 255), (22, 30, 64, 255))
    for _ in range(260):
        x, y = rng.randrange(SCREEN_W), rng.randrange(SCREEN_H)
        level = rng.randint(60, 150)
        image.set(x, y, (level, level, min(255, level + 40), 255))
    return image


def _dot():
    image = png.Image(5, 5)
    for y in range(5):
        for x in range(5):
            d = math.hypot(x - 2, y - 2) / 2.5
            if d < 1.0:
                image.set(x, y, (255, 255, 255, int(255 * (1.0 - d * d))))
    return image


def ring(size, inner, outer, colour, alpha):
    """A ring about the picture's middle, fading out from its own middle."""
    image = png.Image(size, size)
    middle, half = (inner + outer) / 2.0, (outer - inner) / 2.0
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2)
            if inner <= d < outer:
                image.set(x, y, tuple(colour) + (int(alpha * (1.0 - abs(d - middle) / half)),))
    return image


def _highlight():
    return ring(40, 12, 19, (255, 240, 160), 220)


def _thumb(name, complete):
    width, height = THUMB_SIZE
    image = png.Image(width, height)
    image.fill_rect(0, 0, width, height, (40, 34, 60, 255))
    image.fill_rect(3, 3, width - 6, height - 6,
                    (70, 90, 140, 255) if complete else (28, 32, 52, 255))
    points = dict(FIGURES)[name]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    span = max(max(xs) - min(xs), max(ys) - min(ys), 1)
    for x, y in points:
        tx = 12 + (x - min(xs)) * (width - 24) / span
        ty = 12 + (y - min(ys)) * (height - 24) / span
        image.fill_ellipse(tx, ty, 4, 4, (255, 220, 120, 255) if complete else (150, 160, 190, 255))
    return image


def _telescope():
    image = png.Image(140, 200)
    image.fill_polygon([(20, 60), (120, 10), (130, 34), (30, 84)], (150, 120, 60, 255))
    image.fill_ellipse(125, 22, 10, 14, (90, 110, 150, 255))
    for x0, x1 in ((70, 30), (70, 110), (70, 70)):
        image.fill_polygon([(x0 - 2, 70), (x0 + 2, 70), (x1 + 3, 200), (x1 - 3, 200)],
                           (80, 60, 40, 255))
    return image


def _desk():
    image = png.Image(180, 110)
    image.fill_rect(0, 20, 180, 20, (110, 74, 42, 255))
    image.fill_rect(10, 40, 14, 70, (90, 60, 34, 255))
    image.fill_rect(156, 40, 14, 70, (90, 60, 34, 255))
    # Rolled charts lying on it.
    for i, colour in enumerate(((220, 206, 170, 255), (200, 186, 150, 255))):
        image.fill_rect(30 + 50 * i, 4, 44, 16, colour)
        image.fill_ellipse(30 + 50 * i, 12, 5, 8, (170, 150, 110, 255))
    return image


def _lens():
    image = png.Image(40, 40)
    image.fill_ellipse(20, 20, 18, 18, (120, 100, 60, 255))
    image.fill_ellipse(20, 20, 13, 13, (170, 210, 240, 200))
    return image


def _chart(value, size=ITEM):
    """A rolled-out star chart with its number."""
    image = png.Image(size, size)
    image.fill_rect(0, 0, size, size, (120, 96, 60, 255))
    image.fill_rect(3, 3, size - 6, size - 6, (236, 222, 186, 255))
    _text(image, str(value), 3, (40, 40, 90, 255))
    return image


def _board():
    width, height = FIELD_SIZE
    image = png.Image(width, height)
    image.fill_rect(0, 0, width, height, (60, 44, 30, 255))
    image.fill_rect(8, 8, width - 16, height - 16, (92, 70, 46, 255))
    for _, _, (x, y) in CHARTS:
        image.fill_rect(x - 3, y - 3, ITEM + 6, ITEM + 6, (40, 30, 20, 255))
        image.fill_rect(x, y, ITEM, ITEM, (70, 54, 36, 255))
    x, y = METER
    image.fill_rect(x - 3, y - 3, ITEM + 6, ITEM + 6, (150, 130, 60, 255))
    image.fill_rect(x, y, ITEM, ITEM, (50, 44, 30, 255))
    return image


def _star_chart_find():
    image = png.Image(48, 40)
    image.fill_rect(0, 0, 48, 40, (236, 222, 186, 255))
    for x, y in ((10, 10), (24, 20), (38, 12), (30, 30)):
        image.fill_ellipse(x, y, 3, 3, (40, 40, 90, 255))
    return image


# ---- The stage -------------------------------------------------------------------------

def _scene():
    background = png.Image(SCREEN_W, SCREEN_H)
    background.vertical_gradient((30, 30, 54, 255), (70, 60, 70, 255))
    background.fill_rect(0, 560, SCREEN_W, SCREEN_H - 560, (60, 44, 36, 255))
    background.fill_ellipse(512, 0, 300, 120, (14, 16, 40, 255))
    return Scene(
        NAME, "observatory", background,
        [("door", _door(False), {"object_type": "material", "position": "60; 260",
                                 "deep_level": 10}, False, True, _door(True)),
         ("telescope", _telescope(), {"object_type": "image", "position": "420; 360",
                                      "deep_level": 20}, True, False, None),
         (DESK, _desk(), {"object_type": "material", "position": "720; 520",
                          "deep_level": 30}, True, True, None),
         (FIND, _star_chart_find(), {"object_type": "item_by_name", "position": "760; 500",
                                     "deep_level": 40, "group": GROUP, "visible": "false"},
          False, False, None)],
        ("lens", _lens(), {"object_type": "image", "position": "300; 200", "deep_level": 5}),
        {"wind": _wind_whistle(1210)},
        {"image": "Observatory", "door": "Observatory door", "telescope": "Telescope",
         DESK: "Chart desk", FIND: "Star chart", "lens": "Brass lens"})


def _wind_whistle(seed):
    rng = random.Random(seed)
    samples, low = [], 0.0
    n = int(wav.RATE * 1.2)
    for i in range(n):
        low += 0.05 * ((rng.random() * 2 - 1) - low)
        samples.append(2.0 * low * math.sin(math.pi * i / n))
    return samples


def _star_sky(content, level, lang):
    base = FOLDER + "mini_games/" + SKY + "/"
    content.add(base + "sky.png", _sky().encode())
    content.add(base + "dot.png", _dot().encode())
    content.add(base + "highlight.png", _highlight().encode())
    stars = FOLDER + STARS_FOLDER + "/"
    records = []
    for figure, points in FIGURES:
        for index, (x, y) in enumerate(points):
            name = "%s_%d" % (figure, index + 1)
            content.add(stars + name + ".png", _star(STAR_SIZE, (255, 244, 200, 255)).encode())
            records.append(xml.element(name, {
                "position": "%d; %d" % (x, y), "dimensions": "%d; %d" % (STAR_SIZE, STAR_SIZE),
                "type_name": figure}))
    content.add(stars + "layer_positions.xml", xml.document(xml.element("root", None, records)))

    level[SKY_PATH] = {
        "position": "0; 0", "dimensions": "%d; %d" % (SCREEN_W, SCREEN_H),
        "background": "mini_games/%s/sky" % SKY,
        "connection_dot_image": "mini_games/%s/dot" % SKY,
        "connected_line_color": "255; 214; 110; 255",
        "not_connected_line_color": "150; 176; 230; 230",
        "line_color_hint": "120; 255; 170; 255",
        "active_star_image": "mini_games/%s/highlight" % SKY}
    level[SKY_PATH + "/stars"] = {"folder": STARS_FOLDER}
    lang[SKY_PATH] = {"titles_on_sky_font": "arial12", "titles_on_sky_color": "255; 230; 150; 255",
                      "titles_on_task_font": "arial12", "titles_on_task_color": "250; 236; 200; 255"}
    for index, (figure, points) in enumerate(FIGURES):
        path = SKY_PATH + "/constellations/" + figure
        level[path] = {"stars": "; ".join("%s_%d" % (figure, i + 1) for i in range(len(points)))}
        for complete in (False, True):
            content.add(base + "thumb_%s%s.png" % (figure, "_complete" if complete else ""),
                        _thumb(figure, complete).encode())
        level[path + "/thumb"] = {"image_id": "mini_games/%s/thumb_%s" % (SKY, figure),
                                  "position": "%d; 640" % (40 + index * 130),
                                  "dimensions": "%d; %d" % THUMB_SIZE}
        level[path + "/on_sky_title"] = {"title_key": "root/star_sky/@" + figure}
        x = min(p[0] for p in points)
        y = max(p[1] for p in points) + STAR_SIZE + 12
        lang[path + "/on_sky_title"] = {"position": "%d; %d" % (x, y), "dimensions": "120; 20"}
    _list(level, SKY_PATH + "/on_complete", [("set_global_mark", {"name": SKY_MARK})])
    content.strings.append(xml.element("star_sky", TITLES))


def _shyup(content, level, lang):
    base = FOLDER + "mini_games/" + CHART + "/"
    fader = png.Image(SCREEN_W, SCREEN_H, (0, 0, 0, 150))
    content.add(base + "fader.png", fader.encode())
    content.add(base + "board.png", _board().encode())
    level[CHART_PATH] = {"position": "0; 0", "dimensions": "%d; %d" % (SCREEN_W, SCREEN_H),
                         "fader": "mini_games/%s/fader" % CHART}
    level[CHART_PATH + "/game"] = {
        "position": "%d; %d" % FIELD, "dimensions": "%d; %d" % FIELD_SIZE,
        "background": "mini_games/%s/board" % CHART, "items_count": len(CHARTS)}
    for index, (value, start, slot) in enumerate(CHARTS):
        item = CHART_PATH + "/game/item_%d" % (index + 1)
        content.add(base + "chart_%d.png" % value, _chart(value).encode())
        level[item] = {"position": "%d; %d" % start, "dimensions": "%d; %d" % (ITEM, ITEM),
                       "image_id": "mini_games/%s/chart_%d" % (CHART, value), "value": value}
        level[item + "/target"] = {"position": "%d; %d" % slot,
                                   "dimensions": "%d; %d" % (ITEM, ITEM)}
    level[CHART_PATH + "/target"] = {"position": "%d; %d" % METER,
                                     "dimensions": "%d; %d" % (ITEM, ITEM)}
    x, y, w, h = METER_TEXT
    spot = {"position": "%d; %d" % (x, y), "dimensions": "%d; %d" % (w, h)}
    style = {"font": "arial12", "color": "250; 236; 200; 255", "align": "center",
             "rect_alignment_hor": "center", "rect_alignment_ver": "center"}
    level[CHART_PATH + "/meter_text"] = dict(spot, **style)
    lang[CHART_PATH + "/meter_text"] = dict(spot, **style)
    _list(level, CHART_PATH + "/on_complete", [
        ("set_global_mark", {"name": CHART_MARK}),
        # Once the board has faded out: the find ends the scene.
        ("take_object", {"name": FIND, "instantly": "true", "action_delay": "2.10"})])
    _list(level, OBJECTS + DESK + "/actions",
          [("start_mini_game", {"type": "shyup", "name": CHART})])


def build(content, args):
    append_scene(content, _scene())
    level, lang = {}, {}
    _star_sky(content, level, lang)
    _shyup(content, level, lang)
    xml.merge(content.tree(LEVEL), level)
    xml.merge(content.tree("xml_en/properties_en.xml"), lang)
    _append_stored(content, "on_start", [
        ("enable_group", {"name": GROUP}),
        ("start_mini_game", {"type": "star_sky", "name": SKY})], NAME)
