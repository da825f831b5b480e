"""The start-up set: what the program reads before and while its main menu
first shows (identity, manifests, layouts, texts, the default font, gui
pictures, sounds, logos and the intro animation)."""

import math
import random
import subprocess
import tempfile
import os

from lib import font, png, wav, xml

# Our own names: the product and its publisher.
PRODUCT = "Mistlock Manor"
PUBLISHER = "Quillfern Games"
VERSION = "1.000"

SCREEN_W, SCREEN_H = 1024, 768

# The frame every dialog balloon is drawn in. A balloon's "position" with
# "dimensions" 0; 0 is where the frame's top left corner goes.
DIALOG_FRAME = "root/common/default_dialog"

INK = (250, 236, 200, 255)
DARK = (24, 28, 44, 255)


def _gradient(width, height, top, bottom):
    image = png.Image(width, height)
    image.vertical_gradient(top, bottom)
    return image


def _icon():
    # A lantern: a round glow in a dark square with a frame.
    image = _gradient(64, 64, (40, 52, 90, 255), (14, 18, 36, 255))
    image.fill_ellipse(32, 36, 18, 20, (255, 196, 90, 255))
    image.fill_ellipse(32, 38, 9, 11, (255, 244, 200, 255))
    image.fill_rect(22, 10, 20, 5, (120, 96, 60, 255))
    image.fill_rect(29, 4, 6, 7, (120, 96, 60, 255))
    return image


# The display draws a cursor picture centred on the point the mouse is at,
# so each picture puts the pixel that points (its hot spot) in its middle.
CURSOR_SIZE = 64
HOT_SPOT = CURSOR_SIZE // 2


def arrow(image, x, y):
    """The arrow with its tip on pixel (x, y) of the image."""
    outline = [(0, 0), (0, 22), (6, 17), (10, 27), (14, 25), (10, 16), (18, 16)]
    inner = [(2, 4), (2, 18), (6.5, 14), (10.5, 23.5), (12, 23), (8, 14), (14, 14)]
    image.fill_polygon([(x + a, y + b) for a, b in outline], (10, 10, 16, 255))
    image.fill_polygon([(x + a, y + b) for a, b in inner], (246, 240, 226, 255))
    return image


def _arrow_cursor():
    return arrow(png.Image(CURSOR_SIZE, CURSOR_SIZE), HOT_SPOT, HOT_SPOT)


# The page-turning cursor is drawn by its corner plus an offset: the offset
# takes the arrow's tip back onto the mouse's point.
SKIP_CURSOR_TIP = (1, 1)
SKIP_CURSOR_TIP_OFFSET = (-SKIP_CURSOR_TIP[0], -SKIP_CURSOR_TIP[1])


def _skip_page_cursor():
    image = arrow(png.Image(32, 32), *SKIP_CURSOR_TIP)
    # A turned page's corner beside the arrow.
    image.fill_polygon([(18, 20), (30, 20), (30, 31), (18, 31)], (246, 240, 226, 255))
    image.fill_polygon([(24, 20), (30, 20), (30, 26)], (150, 130, 100, 255))
    return image


def _hand_cursor():
    image = png.Image(CURSOR_SIZE, CURSOR_SIZE)
    dark, light = (10, 10, 16, 255), (246, 228, 206, 255)
    # The pointing finger, three folded fingers and the palm, outlined; the
    # finger's tip (the middle of its top row) is the hot spot.
    x, y = HOT_SPOT - 3, HOT_SPOT
    for dx, dy, w, h, colour in [
            (0, 0, 7, 17, dark), (1, 1, 5, 16, light),
            (-3, 12, 22, 17, dark), (-2, 13, 20, 15, light),
            (6, 9, 6, 6, dark), (7, 10, 4, 5, light),
            (12, 10, 6, 6, dark), (13, 11, 4, 5, light)]:
        image.fill_rect(x + dx, y + dy, w, h, colour)
    return image


def _balloon_frame():
    # 64 x 64: rounded border 12 px wide around a light inside; the
    # Tooltip cuts it into nine parts by the border widths.
    image = png.Image(64, 64)
    edge, fill = (64, 52, 38, 255), (252, 246, 226, 255)
    image.fill_rect(6, 0, 52, 64, edge)
    image.fill_rect(0, 6, 64, 52, edge)
    for cx, cy in [(6, 6), (57, 6), (6, 57), (57, 57)]:
        image.fill_ellipse(cx + 0.5, cy + 0.5, 6.5, 6.5, edge)
    image.fill_rect(4, 4, 56, 56, fill)
    return image


def _balloon_pointer():
    image = png.Image(32, 32)
    image.fill_polygon([(2, 0), (30, 0), (6, 31)], (64, 52, 38, 255))
    image.fill_polygon([(6, 0), (25, 0), (8, 24)], (252, 246, 226, 235))
    return image


def _title(text, width, height, plate, ink, scale):
    image = png.Image(width, height)
    image.fill_rect(0, 0, width, height, plate)
    if text:
        w = font.text_width(text, scale)
        font.draw_text(image, text, (width - w) // 2,
                       (height - font.BASELINE * scale) // 2, scale, ink)
    return image


def _logo(seed, top, bottom, mark, text):
    rng = random.Random(seed)
    image = _gradient(SCREEN_W, SCREEN_H, top, bottom)
    # A ring of small stars around a round mark.
    for _ in range(40):
        angle = rng.uniform(0, 2 * math.pi)
        radius = rng.uniform(170, 230)
        image.fill_ellipse(512 + radius * math.cos(angle), 330 + radius * math.sin(angle),
                           3, 3, (255, 255, 255, rng.randint(90, 220)))
    image.fill_ellipse(512, 330, 120, 120, mark)
    image.fill_ellipse(512, 330, 80, 80, bottom)
    w = font.text_width(text, 6)
    font.draw_text(image, text, (SCREEN_W - w) // 2, 560, 6, INK)
    return image


def _intro_texture():
    # A compass rose on a round plate, readable as it turns.
    image = png.Image(256, 256)
    image.fill_ellipse(128, 128, 126, 126, (60, 44, 30, 255))
    image.fill_ellipse(128, 128, 116, 116, (214, 186, 128, 255))
    for angle in range(0, 360, 45):
        a = math.radians(angle)
        length = 104 if angle % 90 == 0 else 64
        tip = (128 + length * math.sin(a), 128 - length * math.cos(a))
        left = (128 + 14 * math.sin(a - math.pi / 2), 128 - 14 * math.cos(a - math.pi / 2))
        right = (128 + 14 * math.sin(a + math.pi / 2), 128 - 14 * math.cos(a + math.pi / 2))
        image.fill_polygon([tip, left, (128, 128), right],
                           (120, 30, 30, 255) if angle == 0 else (70, 60, 50, 255))
    image.fill_ellipse(128, 128, 10, 10, (250, 236, 200, 255))
    return image


def screen_quad(texture, width, height):
    """One textured quad of the given size centred on its object's origin,
    its picture upright on the screen. An animation's y axis points up and
    the screen's down, so a corner drawn at screen offset (x, y) from the
    origin lies at (x, -y) in the animation, and the picture's top row
    (v = 0) goes to the quad's upper edge."""
    hw, hh = width / 2, height / 2
    lines = ["object " + texture]
    for x, y, u, v in [(-hw, -hh, 0, 0), (hw, -hh, 1, 0), (hw, hh, 1, 1), (-hw, hh, 0, 1)]:
        lines.append("vertex %g %g 0 %g %g FFFFFFFF" % (x, -y, u, v))
    lines += ["triangle 0 1 2", "triangle 0 2 3"]
    return lines


def screen_position(time, x, y):
    """A position key placing the object's origin at (x, y) of the screen,
    counted from where the animation is drawn."""
    return "position %.6f %g %g 0" % (time, x, -y)


def intro_description(texture, seconds=3.0, half=160.0, steps=12):
    """The intro's text description for the .a3d writer: one textured quad
    in the middle of the screen, turning once and growing as it turns."""
    lines = screen_quad(texture, 2 * half, 2 * half)
    for i in range(steps + 1):
        t = seconds * i / steps
        angle = 2 * math.pi * i / steps
        lines.append("rotation %.6f 0 0 %.9f %.9f" % (t, math.sin(angle / 2), math.cos(angle / 2)))
    lines.append(screen_position(0, SCREEN_W // 2, SCREEN_H // 2))
    lines.append("scale 0 0.25 0.25 1")
    lines.append("scale %g 1 1 1" % seconds)
    return "\n".join(lines) + "\n"


def write_a3d(tool, description):
    if not tool:
        raise SystemExit("the start-up set needs --a3d-tool (tools/a3d-write)")
    with tempfile.TemporaryDirectory() as folder:
        target = os.path.join(folder, "out.a3d")
        subprocess.run([tool, target], input=description.encode("ascii"), check=True)
        with open(target, "rb") as f:
            return f.read()


def _tune():
    # Ten seconds: a slow phrase over four bars, in quarter notes at 96 per
    # minute (16 beats = 10 s).
    melody = [(64, 1), (67, 1), (71, 1), (69, 1), (67, 1), (64, 1), (62, 2),
              (60, 1), (64, 1), (67, 1), (72, 1), (71, 1), (67, 1), (64, 2)]
    return wav.notes(melody, 60.0 / 96.0, seed=43)


def build(content, args):
    E = xml.element
    # The working folder.
    content.add("language_id.xml", xml.document(E("root", None, [E("language", {"lang": "en"})])))
    content.add("icon.png", _icon().encode())

    # Identity and the resource manifests.
    content.add("xml/app.xml", xml.document(E("root", None, [
        E("app", {"product": PRODUCT, "version": VERSION, "publisher": PUBLISHER})])))
    content.add("xml/resources.xml", xml.document(E("ResourceManifest", None, [
        E("Resources", {"id": "Common"}, [
            E("Image", {"id": "menu_background", "path": "data/gui/menu/background.png"}),
            E("Image", {"id": "balloon_frame", "path": "data/gui/balloon/frame.png"}),
            E("Sound", {"id": "click", "path": "data/sounds/click"}),
        ])])))
    content.add("xml/resources_en.xml", xml.document(E("ResourceManifest", None, [
        E("Resources", {"id": "Common"}, [
            E("Font", {"id": "arial12", "path": "data/fonts/arial12.txt"}),
            E("Image", {"id": "menu_title", "path": "data_en/gui/menu/title.png"}),
        ])])))

    # Layouts: the common half and the language half.
    content.add_tree("xml/properties.xml", xml.tree({
        DIALOG_FRAME: {"frame_image": "balloon/frame", "pointer_image": "balloon/pointer"},
        DIALOG_FRAME + "/border": {"left": 12, "top": 12, "right": 12, "bottom": 12},
        DIALOG_FRAME + "/padding": {"left": 18, "top": 16, "right": 18, "bottom": 16},
        # The dialog's page-turning cursor: the arrow's tip on the mouse's
        # point, its words beside it.
        "root/gui/dialog/skip_page_cursor": {"cursor_offset": "%d; %d" % SKIP_CURSOR_TIP_OFFSET},
    }))
    style = {"normal_font": "arial12", "active_font": "arial12", "disabled_font": "arial12",
             "normal_color": "250; 236; 200; 255", "active_color": "255; 255; 255; 255",
             "disabled_color": "128; 120; 110; 255", "sound": "click"}
    content.add_tree("xml_en/properties_en.xml", xml.tree({
        "root/gui/button_styles/menu": style,
        "root/gui/button_styles/select_player": dict(style, normal_color="220; 220; 240; 255"),
        "root/gui/button_styles/logoff": dict(style, normal_color="200; 180; 150; 255"),
        "root/gui/main_menu/play": {"button_style": "root/gui/button_styles/menu",
                                    "text_key": "root/gui/main_menu/@play"},
        "root/gui/main_menu/quit": {"button_style": "root/gui/button_styles/menu",
                                    "text_key": "root/gui/main_menu/@quit"},
        "root/gui/main_menu/change_player": {"button_style": "root/gui/button_styles/logoff",
                                             "text_key": "root/gui/main_menu/@change_player"},
        DIALOG_FRAME: {"font": "arial12", "text_color": "40; 30; 20; 255"},
        # Within the display's cursor area: 64 pixels on each side of the point.
        "root/gui/dialog/skip_page_cursor": {"text_offset": "2; 34", "font": "arial12",
                                             "color": "250; 236; 200; 255"},
    }))
    content.strings += [
        E("app", {"title": PRODUCT, "version": VERSION}),
        E("dialog", {"skip_page_cursor_text": "Next"}),
        E("gui", None, [E("main_menu", {"play": "Play", "quit": "Quit",
                                        "change_player": "Not you? Change player"})]),
    ]
    content.add("xml_en/default_scores_en.xml", xml.document(E("root", None, [
        E("scores", None, [E("orlen_vale", None, [
            E("first", {"name": "Wren", "time": "1260"}),
            E("second", {"name": "Tamsin", "time": "1805.5"}),
            E("third", {"name": "Odo", "time": "2400"}),
        ])])])))

    # The default font.
    sheet, descriptor = font.image_font("arial12", 2, (255, 255, 255, 255), outline=(0, 0, 0, 160))
    content.add("data/fonts/arial12.txt", descriptor)
    content.add("data/fonts/_arial12.png", sheet)

    # Gui pictures.
    content.add("data/gui/cursors/normal.png", _arrow_cursor().encode())
    content.add("data/gui/cursors/hand.png", _hand_cursor().encode())
    content.add("data/gui/cursors/skip_dialog_page.png", _skip_page_cursor().encode())
    content.add("data/gui/menu/background.png",
                _gradient(SCREEN_W, SCREEN_H, (46, 62, 104, 255), (10, 12, 26, 255)).encode())
    content.add("data/gui/balloon/frame.png", _balloon_frame().encode())
    content.add("data/gui/balloon/pointer.png", _balloon_pointer().encode())
    # The title plate, blank in the common data and lettered in the English one.
    content.add("data/gui/menu/title.png", _title("", 512, 64, (0, 0, 0, 96), INK, 4).encode())
    content.add("data_en/gui/menu/title.png",
                _title(PRODUCT, 512, 64, (0, 0, 0, 96), INK, 4).encode())

    # Sounds and music.
    content.add("data/sounds/click.wav", wav.encode(wav.click(0.05, seed=7)))
    content.add("data/sounds/common.xml", xml.document(E("root", None, [
        E("sounds", {"button_click": "data/sounds/click.wav"})])))
    content.add("data/intro_sound/main_menu_music.wav", wav.encode(_tune()))

    # The makers' logos and the intro.
    content.add("data_logo/logo/logo_1.png",
                _logo(1, (18, 30, 40, 255), (4, 8, 12, 255), (90, 200, 170, 255),
                      "Quillfern Games").encode())
    content.add("data_logo/logo/logo_2.png",
                _logo(2, (40, 18, 30, 255), (12, 4, 8, 255), (230, 160, 80, 255),
                      "Halvo77").encode())
    content.add("data_en/animations/intro/texture_0.png", _intro_texture().encode())
    content.add("data_en/animations/intro/intro.a3d",
                write_a3d(args.a3d_tool, intro_description("texture_0.png")))
