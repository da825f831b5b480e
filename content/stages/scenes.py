"""The scenario: two hidden-objects scenes, the hall and the cellar, each with
its picture folder (background, objects, shadows, input masks, a sub-scene
and background sounds), its layer file and its level, plus the level every
scene shares and the objects' names in the English texts."""

import math
import random

from lib import png, wav, xml
from stages.startup import DIALOG_FRAME

SCREEN_W, SCREEN_H = 1024, 768
E = xml.element


def _band(image, x, y, w, h, colour):
    """An opaque rectangle written row by row (fast for large areas)."""
    x0, x1 = max(0, x), min(image.width, x + w)
    if x1 <= x0:
        return
    row = bytes(colour) * (x1 - x0)
    for yy in range(max(0, y), min(image.height, y + h)):
        at = (yy * image.width + x0) * 4
        image.pixels[at:at + len(row)] = row


def _background(wall_top, wall_bottom, floor, seed):
    rng = random.Random(seed)
    image = png.Image(SCREEN_W, SCREEN_H)
    image.vertical_gradient(wall_top, wall_bottom)
    _band(image, 0, 560, SCREEN_W, SCREEN_H - 560, floor)
    # Floor boards and a skirting line.
    dark = tuple(max(0, c - 30) for c in floor[:3]) + (255,)
    for y in range(580, SCREEN_H, 36):
        _band(image, 0, y, SCREEN_W, 3, dark)
    _band(image, 0, 556, SCREEN_W, 6, dark)
    # Stones or bricks scattered over the wall.
    for _ in range(60):
        x, y = rng.randrange(0, SCREEN_W - 40), rng.randrange(0, 520)
        shade = rng.randint(-18, 18)
        colour = tuple(max(0, min(255, c + shade)) for c in wall_bottom[:3]) + (255,)
        _band(image, x, y, rng.randint(24, 40), rng.randint(10, 16), colour)
    return image


def _door(opened):
    image = png.Image(160, 300)
    frame = (70, 44, 26, 255)
    image.fill_rect(0, 0, 160, 300, frame)
    if opened:
        # The dark gap and the leaf turned towards us.
        image.fill_rect(10, 10, 140, 290, (12, 10, 14, 255))
        image.fill_polygon([(10, 10), (54, 26), (54, 284), (10, 300)], (128, 86, 48, 255))
    else:
        image.fill_rect(10, 10, 140, 290, (128, 86, 48, 255))
        for y in (40, 150, 250):
            image.fill_rect(18, y, 124, 6, (100, 66, 36, 255))
        image.fill_ellipse(130, 160, 8, 8, (210, 180, 90, 255))
    return image


def _clock():
    image = png.Image(80, 160)
    image.fill_rect(10, 30, 60, 130, (90, 54, 30, 255))
    image.fill_ellipse(40, 34, 34, 34, (90, 54, 30, 255))
    image.fill_ellipse(40, 34, 26, 26, (236, 226, 196, 255))
    image.fill_polygon([(39, 34), (41, 34), (41, 14), (39, 14)], (20, 20, 20, 255))
    image.fill_polygon([(40, 33), (40, 36), (56, 42), (56, 39)], (20, 20, 20, 255))
    image.fill_ellipse(40, 120, 10, 10, (210, 180, 90, 255))
    return image


def _vase():
    image = png.Image(60, 90)
    image.fill_ellipse(30, 56, 28, 32, (60, 110, 160, 255))
    image.fill_rect(20, 6, 20, 30, (60, 110, 160, 255))
    image.fill_ellipse(30, 8, 14, 5, (40, 80, 120, 255))
    image.fill_rect(4, 54, 52, 5, (230, 210, 120, 255))
    return image


def _barrel():
    image = png.Image(110, 140)
    image.fill_ellipse(55, 70, 54, 69, (120, 78, 40, 255))
    for y in (22, 68, 114):
        image.fill_rect(2, y, 106, 6, (60, 60, 66, 255))
    return image


def _candle():
    image = png.Image(30, 80)
    image.fill_rect(8, 30, 14, 50, (240, 232, 210, 255))
    image.fill_ellipse(15, 18, 6, 12, (255, 200, 80, 255))
    image.fill_ellipse(15, 22, 3, 6, (255, 250, 220, 255))
    return image


def _letter():
    image = png.Image(90, 60)
    image.fill_rect(0, 0, 90, 60, (226, 214, 180, 255))
    image.fill_polygon([(0, 0), (90, 0), (45, 34)], (200, 186, 150, 255))
    image.fill_ellipse(45, 34, 7, 7, (160, 30, 30, 255))
    return image


def _bottle():
    image = png.Image(34, 90)
    image.fill_ellipse(17, 62, 16, 27, (40, 120, 70, 200))
    image.fill_rect(12, 6, 10, 34, (40, 120, 70, 200))
    image.fill_rect(11, 0, 12, 8, (120, 90, 60, 255))
    return image


def _shadow(picture):
    """A soft dark copy of the picture's outline."""
    image = png.Image(picture.width, picture.height)
    for y in range(picture.height):
        for x in range(picture.width):
            if picture.get(x, y)[3]:
                image.set(x, y, (0, 0, 0, 90))
    return image


def _input_mask(picture, grow=4):
    """The clickable area: the picture's outline grown by a few pixels."""
    w, h = picture.width, picture.height
    image = png.Image(w, h)
    inked = [[picture.get(x, y)[3] != 0 for x in range(w)] for y in range(h)]
    for y in range(h):
        for x in range(w):
            if any(inked[yy][xx]
                   for yy in range(max(0, y - grow), min(h, y + grow + 1))
                   for xx in range(max(0, x - grow), min(w, x + grow + 1))):
                image.set(x, y, (255, 255, 255, 255))
    return image


def _drip(seed):
    # A water drop: a short falling tone with a little splash of noise.
    rng = random.Random(seed)
    samples = []
    for i in range(int(wav.RATE * 0.4)):
        t = i / wav.RATE
        tone = math.sin(2 * math.pi * (1400 - 1600 * t) * t) * math.exp(-t * 14)
        samples.append(0.5 * tone + 0.05 * math.exp(-t * 40) * (rng.random() * 2 - 1))
    return samples


def _wind(seed, seconds=1.5):
    # Low-passed noise swelling and fading.
    rng = random.Random(seed)
    samples, low = [], 0.0
    n = int(wav.RATE * seconds)
    for i in range(n):
        low += 0.03 * ((rng.random() * 2 - 1) - low)
        samples.append(2.5 * low * math.sin(math.pi * i / n))
    return samples


class Scene:
    """One scene: its name, objects folder, pictures with their layer
    records, the sub-scene's pictures, sounds and its texts."""

    def __init__(self, name, folder, background, objects, box, sounds, names):
        self.name = name
        self.folder = folder
        self.background = background
        # (name, picture, layer attributes, shadow, input mask, open picture)
        self.objects = objects
        self.box = box  # (name, picture, layer attributes)
        self.sounds = sounds  # {name: samples}
        self.names = names  # {object: shown name}


def _scenes():
    hall = Scene(
        "hall", "hall",
        _background((150, 132, 110, 255), (112, 96, 80, 255), (96, 64, 40, 255), 47),
        [("door", _door(False), {"object_type": "material", "position": "700; 260",
                                 "deep_level": 10}, False, True, _door(True)),
         ("clock", _clock(), {"object_type": "material", "position": "200; 400",
                              "deep_level": 20}, False, True, None),
         ("vase", _vase(), {"object_type": "image", "position": "430; 570",
                            "deep_level": 30}, True, False, None)],
        ("letter", _letter(), {"object_type": "image", "position": "150; 120",
                               "deep_level": 5}),
        {"drip": _drip(471), "wind": _wind(472)},
        {"image": "Hall", "door": "Oak door", "clock": "Tall clock", "vase": "Blue vase",
         "letter": "Sealed letter"})
    cellar = Scene(
        "cellar", "cellar_stuff",
        _background((54, 58, 66, 255), (38, 40, 46, 255), (50, 46, 40, 255), 48),
        [("door", _door(False), {"object_type": "material", "position": "80; 250",
                                 "deep_level": 10}, False, True, _door(True)),
         ("barrel", _barrel(), {"object_type": "material", "position": "620; 470",
                                "deep_level": 20}, True, True, None),
         ("candle", _candle(), {"object_type": "image", "position": "860; 500",
                                "deep_level": 30}, True, False, None)],
        ("bottle", _bottle(), {"object_type": "image", "position": "180; 100",
                               "deep_level": 5}),
        {"drip": _drip(481), "wind": _wind(482)},
        {"image": "Cellar", "door": "Cellar door", "barrel": "Barrel", "candle": "Candle",
         "bottle": "Green bottle"})
    return [hall, cellar]


# Where a shadow falls from its object.
SHADOW_OFFSET = (8, 6)


def _add_folder(content, scene):
    base = "data/objects/" + scene.folder + "/"
    layers = [E("image", {"object_type": "image", "position": "0; 0", "deep_level": 0})]
    content.add(base + "image.png", scene.background.encode())
    for name, picture, attributes, shadow, mask, opened in scene.objects:
        content.add(base + name + ".png", picture.encode())
        layers.append(E(name, attributes))
        if shadow:
            content.add(base + "shadows/" + name + "_shadow.png", _shadow(picture).encode())
            x, y = (int(v) for v in attributes["position"].split(";"))
            layers.append(E(name + "_shadow", {"position": "%d; %d" % (
                x + SHADOW_OFFSET[0], y + SHADOW_OFFSET[1])}))
        if mask:
            content.add(base + "inputs/" + name + "_input.png", _input_mask(picture).encode())
        if opened is not None:
            # A state's picture lies in a folder of its own: a picture at the
            # top would make an object of its own.
            content.add(base + "states/" + name + "_open.png", opened.encode())
    content.add_tree(base + "layer_positions.xml", E("root", None, layers))

    box = base + "sub_scenes/box/"
    box_name, box_picture, box_attributes = scene.box
    content.add(box + box_name + ".png", box_picture.encode())
    content.add(box + "layer_positions.xml",
                xml.document(E("root", None, [E(box_name, box_attributes)])))

    for sound, samples in scene.sounds.items():
        content.add(base + "sounds/" + sound + ".wav", wav.encode(samples))


def _stored(name, entries):
    """A stored action list: the "actions" list and one set per entry."""
    return E(name, {"actions": "; ".join(entry for entry, _ in entries)},
             [E(entry, attributes) for entry, attributes in entries])


def _level(scene, on_complete):
    sounds = list(scene.sounds)
    door_states = E("states", None, [
        E("normal", {"resource_id": "door"}),
        E("open", {"resource_id": "states/door_open"})])
    return E("root", None, [E("scenes", None, [E(scene.name, None, [
        E("params", {"visit_once": "false"}),
        E("objects", None, [E("door", None, [door_states])]),
        E("sounds", {"groups": "ambience"}, [
            E("ambience", {"sounds": "; ".join(sounds)}, [
                E(sound, {"start_delay": "%d; %d" % (1 + i, 3 + i), "delay": "%d; %d" % (
                    4 + 2 * i, 8 + 2 * i)}) for i, sound in enumerate(sounds)])]),
        E("stored_actions", None, [
            _stored("on_start", [
                ("set_global_mark", {"name": scene.name + "_started"}),
                ("enable_sound_group", {"name": "ambience", "enable": "true"})]),
            _stored("on_visit", [
                ("set_global_mark", {"name": scene.name + "_visited"}),
                ("set_sound_group_volume", {"name": "ambience", "volume": "0.80",
                                            "time": "1.00"})]),
            _stored("on_complete", [
                ("set_object_state", {"object_name": "door", "state_name": "open"})] +
                on_complete),
        ]),
    ])])])


def _common_level():
    # The balloon the hint action shows its text in.
    return E("root", None, [E("scenes", None, [E("common_scene", None, [
        E("dialogs", None, [E("text_hint_dialog", {"pages_count": 1, "deny_skip": "0.50",
                                                "position": "0; 0", "dimensions": "1024; 768"}, [
            E("page_1", {"spots": "baloon", "duration": "4.00"}, [
                E("baloon", {"position": "240; 640", "dimensions": "0; 0",
                             "tooltip_base": DIALOG_FRAME, "min_width": 200, "max_width": 520,
                             "actions": "show; hide"}, [
                    E("show", {"start_time": "0.00", "show_time": "0.30", "alpha": "1.00"}),
                    E("hide", {"start_time": "3.60", "hide_time": "0.30", "alpha": "0.00"}),
                ])])])])])])])


SCENARIO = "xml/scenario.xml"


def _scenario_scenes(content):
    node = content.tree(SCENARIO)
    for part in ("orlen_vale", "scenario", "scenes"):
        node = xml.child(node, part)
    return node


def _names(content, scene):
    """The scene's object names, as the builder keeps them: per scene, and
    per sub-scene below it."""
    entry = E(scene.name, {name: text for name, text in scene.names.items()
                           if name != scene.box[0]},
              [E("box", {scene.box[0]: scene.names[scene.box[0]]})])
    for node in content.strings:
        if node[0] == "object_names":
            node[2].append(entry)
            return
    content.strings.append(E("object_names", None, [entry]))


def append_scene(content, scene):
    """Adds a scene at the end of the scenario: its folder, its level and its
    names. The scene that ended the scenario now changes to it instead."""
    scenes = _scenario_scenes(content)[2]
    if scenes:
        previous = scenes[-1][0]
        node = content.tree("xml/levels/" + previous + ".xml")
        for part in ("scenes", previous, "stored_actions", "on_complete"):
            node = xml.child(node, part)
        node[1][:] = [(key, value.replace("scenario_complete", "change_scene"))
                      if key == "actions" else (key, value) for key, value in node[1]]
        node[2][:] = [E("change_scene", {"name": scene.name, "start_new": "true"})
                      if child[0] == "scenario_complete" else child for child in node[2]]
    scenes.append(E(scene.name, {"type": "hidden_objects", "objects_folder": scene.folder}))
    _add_folder(content, scene)
    content.add_tree("xml/levels/" + scene.name + ".xml",
                     _level(scene, [("scenario_complete", {})]))
    _names(content, scene)


def build(content, args):
    # Trees: later stages add their scenes to the scenario and their sets to
    # the common level.
    content.add_tree(SCENARIO, E("root", None, [
        E("orlen_vale", None, [E("scenario", None, [E("scenes")])])]))
    content.add_tree("xml/levels/common_scene.xml", _common_level())
    xml.merge(content.tree("xml_en/properties_en.xml"), {
        "root/scenes/common_scene/dialogs/text_hint_dialog/page_1/baloon": {"font": "arial12"}})
    for scene in _scenes():
        append_scene(content, scene)
