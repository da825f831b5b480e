"""Clicks in the scene: a picture-with-text close-up of the hall's portrait,
a two-page dialog the hall's clock starts, and in the cellar a computer whose
close-up is the code pad (its pictures, fonts, sounds and layout) with the
note that prints the code; plus the gui pictures every close-up takes (the
frame and the close button)."""

import math
import random

from lib import font, png, wav, xml
from stages.scenes import _input_mask
from stages.startup import DIALOG_FRAME

E = xml.element

HALL = "data/objects/hall/"
CELLAR = "data/objects/cellar_stuff/"
PAD = "root/scenes/cellar/objects/zoom/computer/enter_password"
# The close-ups' own entries, named by the clicks that open them.
PORTRAIT_CLOSE_UP = "portrait_close_up"
COMPUTER_CLOSE_UP = "computer_close_up"
# The states a button sounds on, as the button names them.
BUTTON_SOUND_STATES = ("selected", "deselected", "activated", "deactivated")
BUTTON_IMAGE_STATES = ("normal", "active", "selected", "disabled")
# The pad's font for the typed digits.
PAD_FONT = "pad_digits"


def _shade(colour, amount):
    return tuple(max(0, min(255, c + amount)) for c in colour[:3]) + (colour[3],)


def _text(image, text, scale, ink, box=None):
    """Text centred in the box (x, y, w, h), or in the whole picture."""
    x, y, w, h = box or (0, 0, image.width, image.height)
    width = font.text_width(text, scale)
    font.draw_text(image, text, x + (w - width) // 2, y + (h - font.BASELINE * scale) // 2,
                   scale, ink)


# ---- Pictures --------------------------------------------------------------------------

def _portrait(width, height, seed):
    """A framed painting of a lady by a window; larger for the close-up."""
    rng = random.Random(seed)
    image = png.Image(width, height)
    border = max(6, width // 14)
    image.fill_rect(0, 0, width, height, (120, 84, 30, 255))
    image.fill_rect(border // 2, border // 2, width - border, height - border, (170, 130, 54, 255))
    inner = (border, border, width - 2 * border, height - 2 * border)
    x, y, w, h = inner
    image.fill_rect(x, y, w, h, (52, 70, 60, 255))
    for _ in range(w * h // 60):
        image.set(x + rng.randrange(w), y + rng.randrange(h), (62, 82, 70, 255))
    # The window behind her and the lady herself.
    image.fill_rect(x + w * 6 // 10, y + h // 10, w * 3 // 10, h * 3 // 10, (150, 180, 200, 255))
    image.fill_ellipse(x + w / 2, y + h * 0.95, w * 0.34, h * 0.45, (96, 40, 60, 255))
    image.fill_ellipse(x + w / 2, y + h * 0.36, w * 0.14, h * 0.13, (226, 196, 170, 255))
    image.fill_ellipse(x + w / 2, y + h * 0.27, w * 0.17, h * 0.08, (60, 40, 30, 255))
    return image


# The close-up's brass plate (x, y, width, height of its light face) and the
# caption's box on it: narrower than the face and lower than it by a margin,
# so that the caption's two lines stand clear of the plate's rim.
PORTRAIT_PLATE = (20, 224, 360, 64)
PORTRAIT_CAPTION = (60, 230, 280, 52)


def _portrait_close():
    # The painting with a brass plate below it for the caption.
    image = png.Image(400, 300)
    x, y, w, h = PORTRAIT_PLATE
    painting = _portrait(400, y - 12, 491)
    image.pixels[:len(painting.pixels)] = painting.pixels
    image.fill_rect(0, y - 12, 400, 300 - (y - 12), (40, 30, 22, 255))
    image.fill_rect(x - 4, y - 4, w + 8, h + 8, (196, 160, 80, 255))
    image.fill_rect(x, y, w, h, (214, 182, 104, 255))
    return image


def _keeper():
    """The clock keeper's face for the dialog."""
    image = png.Image(96, 96)
    image.fill_ellipse(48, 48, 46, 46, (70, 60, 80, 255))
    image.fill_ellipse(48, 52, 30, 34, (232, 200, 170, 255))
    image.fill_ellipse(36, 46, 4, 4, (30, 30, 40, 255))
    image.fill_ellipse(60, 46, 4, 4, (30, 30, 40, 255))
    image.fill_rect(36, 68, 24, 4, (150, 70, 60, 255))
    image.fill_ellipse(48, 82, 22, 10, (220, 220, 220, 255))  # the beard
    image.fill_ellipse(48, 20, 32, 10, (40, 34, 50, 255))  # the cap
    return image


def _computer():
    image = png.Image(140, 110)
    image.fill_rect(10, 0, 120, 80, (180, 176, 160, 255))
    image.fill_rect(20, 8, 100, 62, (20, 40, 30, 255))
    for row in range(4):
        image.fill_rect(28, 16 + row * 12, 40 + (row * 17) % 44, 4, (80, 220, 120, 255))
    image.fill_rect(56, 80, 28, 10, (150, 146, 130, 255))
    image.fill_rect(0, 90, 140, 20, (170, 166, 150, 255))
    for x in range(6, 134, 10):
        image.fill_rect(x, 94, 7, 5, (110, 106, 96, 255))
        image.fill_rect(x, 102, 7, 5, (110, 106, 96, 255))
    return image


# The note's sheet: wider than the code written on it, so that the code
# stands whole on the paper, clear of its torn edges.
NOTE_SIZE = (76, 44)


def _note():
    # A torn sheet with the code scribbled on it.
    width, height = NOTE_SIZE
    image = png.Image(width, height)
    image.fill_polygon([(0, 2), (width - 2, 0), (width, height - 4), (4, height)],
                       (240, 236, 200, 255))
    _text(image, "58274", 2, (40, 40, 120, 255))
    return image


def _screen():
    """The computer's screen: the pad's background."""
    image = png.Image(420, 360)
    image.fill_rect(0, 0, 420, 360, (60, 62, 58, 255))
    image.fill_rect(8, 8, 404, 344, (18, 36, 28, 255))
    image.fill_rect(56, 46, 308, 48, (8, 20, 14, 255))
    for y in range(10, 352, 4):
        image.fill_rect(8, y, 404, 1, (24, 44, 34, 255))
    return image


def _message(paper):
    image = png.Image(300, 80)
    image.fill_rect(0, 0, 300, 80, _shade(paper, -40))
    image.fill_rect(4, 4, 292, 72, paper)
    return image


# The pad leaves its messages at its own corner: the success message is a
# picture of the pad's size, clear but for its box below the display, where
# the digits were.
PRINT_DONE_AT = (60, 130)


def _pad_message(paper):
    image = png.Image(420, 360)
    x, y = PRINT_DONE_AT
    image.fill_rect(x, y, 300, 80, _shade(paper, -40))
    image.fill_rect(x + 4, y + 4, 292, 72, paper)
    return image


def _frame():
    # 64 x 64, 16-pixel carved border around a dark inside; cut in nine.
    image = png.Image(64, 64)
    image.fill_rect(0, 0, 64, 64, (92, 62, 34, 255))
    image.fill_rect(4, 4, 56, 56, (140, 100, 56, 255))
    image.fill_rect(12, 12, 40, 40, (92, 62, 34, 255))
    image.fill_rect(16, 16, 32, 32, (30, 24, 20, 255))
    return image


def _close_button(state):
    colours = {"normal": (150, 40, 30, 255), "active": (200, 60, 40, 255),
               "selected": (110, 24, 20, 255), "disabled": (110, 100, 96, 255)}
    image = png.Image(32, 32)
    image.fill_ellipse(16, 16, 15.5, 15.5, (40, 20, 16, 255))
    image.fill_ellipse(16, 16, 13.5, 13.5, colours[state])
    ink = (250, 236, 200, 255)
    image.fill_polygon([(9, 11), (11, 9), (23, 21), (21, 23)], ink)
    image.fill_polygon([(21, 9), (23, 11), (11, 23), (9, 21)], ink)
    return image


def _pad_button(label, width, height, state):
    plate = {"normal": (70, 90, 80, 255), "active": (96, 130, 110, 255),
             "selected": (40, 60, 50, 255), "disabled": (80, 80, 80, 255)}[state]
    image = png.Image(width, height)
    image.fill_rect(0, 0, width, height, _shade(plate, -40))
    image.fill_rect(2, 2, width - 4, height - 4, plate)
    _text(image, label, 2, (230, 250, 236, 255))
    return image


# ---- Sounds ----------------------------------------------------------------------------

def _beep(frequency, seconds, seed):
    rng = random.Random(seed)
    samples = []
    for i in range(int(wav.RATE * seconds)):
        t = i / wav.RATE
        envelope = min(1.0, t * 400.0) * math.exp(-t * 30.0)
        samples.append(0.45 * envelope * (math.sin(2 * math.pi * frequency * t) +
                                          0.03 * (rng.random() * 2 - 1)))
    return samples


def _chime():
    # Two bell strokes, the second a fifth above.
    samples = _beep(660.0, 0.6, 501)
    second = _beep(990.0, 0.6, 502)
    at = int(wav.RATE * 0.25)
    out = samples + [0.0] * at
    for i, value in enumerate(second):
        out[at + i] += value
    return [max(-1.0, min(1.0, v)) for v in out]


def pad_buttons():
    """(image prefix, sound prefix, layout name, label, width, height, x, y)
    of each of the pad's buttons: the digits 1-9 in three rows, then
    backspace, 0 and submit."""
    buttons = []
    for digit in range(10):
        if digit == 0:
            column, row = 1, 3
        else:
            column, row = (digit - 1) % 3, (digit - 1) // 3
        buttons.append(("buttons/number_button_%d" % digit, "number_%d" % digit,
                        "button_%d" % digit, str(digit), 56, 48, 90 + 80 * column, 110 + 60 * row))
    buttons.append(("buttons/backspace", "erase", "backspace", "<", 64, 40, 86, 294))
    buttons.append(("buttons/submit", "submit", "submit", "OK", 96, 40, 250, 294))
    return buttons


# ---- The stage -------------------------------------------------------------------------

def _add_object(content, folder, name, picture, attributes, mask=True):
    content.add(folder + name + ".png", picture.encode())
    if mask:
        content.add(folder + "inputs/" + name + "_input.png", _input_mask(picture).encode())
    content.tree(folder + "layer_positions.xml")[2].append(E(name, attributes))


def _object_names(content, scene, names):
    for node in content.strings:
        if node[0] == "object_names":
            xml.merge(node, {"object_names/" + scene: names})
            return
    raise ValueError("the scenes' names come first")


def _text_style(font_name, colour):
    return {"font": font_name, "color": colour}


def build(content, args):
    # The gui pictures of every close-up.
    content.add("data/gui/tooltips/zoomed_object_frame.png", _frame().encode())
    for state in BUTTON_IMAGE_STATES:
        content.add("data/gui/buttons/close_%s.png" % state, _close_button(state).encode())
    xml.merge(content.tree("xml/properties.xml"), {
        "root/common/tooltips/zoomable_object": {
            "frame_image": "tooltips/zoomed_object_frame", "close_button_right_offset": "-40; 8"},
        "root/common/tooltips/zoomable_object/border": {
            "left": 16, "top": 16, "right": 16, "bottom": 16},
        "root/common/tooltips/zoomable_object/padding": {
            "left": 20, "top": 20, "right": 20, "bottom": 20},
    })
    sheet, descriptor = font.image_font(PAD_FONT, 3, (120, 255, 160, 255))
    content.add("data/fonts/%s.txt" % PAD_FONT, descriptor)
    content.add("data/fonts/_%s.png" % PAD_FONT, sheet)

    # The hall: the portrait's close-up and the clock keeper's dialog.
    _add_object(content, HALL, "portrait", _portrait(100, 130, 490),
                {"object_type": "material", "position": "470; 110", "deep_level": 15})
    content.add(HALL + "zoom/portrait_close.png", _portrait_close().encode())
    content.add(HALL + "dialogs/keeper.png", _keeper().encode())
    content.add(HALL + "sounds/chime.wav", wav.encode(_chime()))
    hall_objects = "root/scenes/hall/objects/"
    show = {"start_time": "0.00", "show_time": "0.30", "alpha": "1.00"}
    # The close-up has an entry of its own: the clicked picture's entry
    # places the picture, so a frame's place there would move it.
    close_up = hall_objects + PORTRAIT_CLOSE_UP
    hall = {
        close_up: {"content_type": "static_text", "image": "zoom/portrait_close",
                   "position": "312; 200", "allow_hint": "false", "fader": "false"},
        close_up + "/text": {"position": "%d; %d" % PORTRAIT_CAPTION[:2],
                             "dimensions": "%d; %d" % PORTRAIT_CAPTION[2:],
                             "text_key": "root/zoom/portrait/@caption"},
        hall_objects + "portrait/actions": {"actions": "zoom_object"},
        hall_objects + "portrait/actions/zoom_object": {"object": PORTRAIT_CLOSE_UP},
        hall_objects + "clock/actions": {"actions": "show_dialog"},
        hall_objects + "clock/actions/show_dialog": {"name": "clock_keeper"},
    }
    dialog = "root/scenes/hall/dialogs/clock_keeper"
    # The whole screen takes the clicks that turn the pages.
    hall[dialog] = {"pages_count": 2, "deny_skip": "0.20", "position": "0; 0",
                    "dimensions": "1024; 768"}
    for page, mark in ((1, "clock_keeper_greeted"), (2, "clock_keeper_heard")):
        path = "%s/page_%d" % (dialog, page)
        hall[path] = {"spots": "baloon; image"}
        hall[path + "/baloon"] = {"position": "250; 600", "dimensions": "0; 0",
                                  "tooltip_base": DIALOG_FRAME, "min_width": 200, "max_width": 480,
                                  "common_resource": "true", "actions": "show",
                                  "text_key": "root/dialogs/clock_keeper/@page_%d" % page}
        hall[path + "/baloon/show"] = show
        hall[path + "/image"] = {"image": "dialogs/keeper", "position": "120; 560",
                                 "actions": "show"}
        hall[path + "/image/show"] = show
        hall[path + "/actions"] = {"actions": "set_global_mark"}
        hall[path + "/actions/set_global_mark"] = {"name": mark}
    hall[dialog + "/page_1/sounds"] = {"sounds": "chime"}
    hall[dialog + "/page_1/sounds/chime"] = {"start_time": "0.10"}
    xml.merge(content.tree("xml/levels/hall.xml"), hall)

    # The cellar: the computer, its note and the pad.
    _add_object(content, CELLAR, "computer", _computer(),
                {"object_type": "material", "position": "400; 400", "deep_level": 25})
    _add_object(content, CELLAR, "note", _note(),
                {"object_type": "print_password_holder", "position": "552; 638",
                 "deep_level": 26}, mask=False)
    content.add(CELLAR + "zoom/computer_screen.png", _screen().encode())
    content.add(CELLAR + "zoom/print_done.png",
                _pad_message((40, 90, 60, 255)).encode())
    content.add(CELLAR + "zoom/incorrect_password.png",
                _message((120, 40, 34, 255)).encode())
    cellar_objects = "root/scenes/cellar/objects/"
    cellar = {
        cellar_objects + COMPUTER_CLOSE_UP: {"content_type": "print_password",
                                             "position": "302; 180", "allow_hint": "false",
                                             "fader": "true"},
        cellar_objects + "computer/actions": {"actions": "zoom_object"},
        cellar_objects + "computer/actions/zoom_object": {"object": COMPUTER_CLOSE_UP},
        PAD: {"image": "zoom/computer_screen"},
        PAD + "/title": {"position": "10; 12", "dimensions": "400; 28",
                         "text_key": "root/zoom/computer/@title"},
        PAD + "/password_field": {"position": "60; 50", "dimensions": "300; 40"},
        PAD + "/print_done": {"image": "zoom/print_done"},
        PAD + "/print_done/text": {"position": "%d; %d" % (PRINT_DONE_AT[0] + 10,
                                                        PRINT_DONE_AT[1] + 20),
                                   "dimensions": "280; 40",
                                   "text_key": "root/zoom/computer/@print_done"},
        PAD + "/incorrect_password": {"image": "zoom/incorrect_password"},
        PAD + "/incorrect_password/text": {"position": "10; 20", "dimensions": "280; 40",
                                           "text_key": "root/zoom/computer/@incorrect"},
        PAD + "/success": {"actions": "set_global_mark; set_object_state"},
        PAD + "/success/set_global_mark": {"name": "computer_unlocked"},
        PAD + "/success/set_object_state": {"object_name": "door", "state_name": "open"},
    }
    for number, (prefix, sound, layout, label, width, height, x, y) in enumerate(pad_buttons()):
        cellar[PAD + "/buttons/" + layout] = {"position": "%d; %d" % (x, y)}
        for state in BUTTON_IMAGE_STATES:
            content.add("data/gui/%s_%s.png" % (prefix, state),
                        _pad_button(label, width, height, state).encode())
        tone = 520.0 * 2 ** (number / 12.0)
        for index, state in enumerate(BUTTON_SOUND_STATES):
            content.add(CELLAR + "sounds/password_buttons/%s_%s.wav" % (sound, state),
                        wav.encode(_beep(tone * (1.0 + 0.25 * index), 0.06,
                                         600 + 10 * number + index)))
    xml.merge(content.tree("xml/levels/cellar.xml"), cellar)

    # The language half: fonts and colours of the texts.
    ink = "60; 40; 20; 255"
    xml.merge(content.tree("xml_en/properties_en.xml"), {
        close_up + "/text": _text_style("arial12", ink),
        PAD + "/title": _text_style("arial12", "180; 240; 200; 255"),
        PAD + "/password_field": _text_style(PAD_FONT, "120; 255; 160; 255"),
        PAD + "/print_done/text": _text_style("arial12", "230; 250; 236; 255"),
        PAD + "/incorrect_password/text": _text_style("arial12", "255; 230; 220; 255"),
        dialog + "/page_1/baloon": {"font": "arial12"},
        dialog + "/page_2/baloon": {"font": "arial12"},
    })

    # Texts and the new objects' names.
    content.strings += [
        E("zoom", None, [
            E("portrait", {"caption": "Great-aunt Ysolde, who wound the clock"}),
            E("computer", {"title": "Enter the code", "print_done": "Printing... done",
                           "incorrect": "Wrong code"})]),
        E("dialogs", None, [E("clock_keeper", {
            "page_1": "That clock has not missed a beat in ninety years.",
            "page_2": "Mind the cellar stairs. The old computer still works."})]),
    ]
    _object_names(content, "hall", {"portrait": "Old portrait"})
    _object_names(content, "cellar", {"computer": "Computer", "note": "Scribbled note"})
