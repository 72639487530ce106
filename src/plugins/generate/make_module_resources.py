#!/usr/bin/env python3
"""Writes the resources of one board description plug-in.

    make_module_resources.py PRODUCT OUTDIR

PRODUCT is the board's product text ("4102"). OUTDIR receives
  description.xml      the board description, byte for byte as the plug-in hands it out
  picture.jpg / .bmp   the board picture
  ModuleResources.inc  both of them as C++ byte arrays with their resource ids

Everything is drawn from the board table below, so the same input always
gives the same bytes (the default bitmap font, a fixed palette, fixed JPEG
settings).
"""

import io
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

BOARDS = {
    "4102": dict(name="KSV-HIO-64-128", tip="Kestrova Board - 64 Inputs / 128 Outputs", swmode=None,
                 switches=64, leds=128, description_id=101, picture_id=102, picture="jpeg",
                 trailing_nul=True, defaultswitch=False),
    "3323": dict(name="PNX-OM1", tip="Overhead Main Panel, Part One", swmode="2",
                 switches=128, leds=256, description_id=102, picture_id=282, picture="bmp",
                 trailing_nul=False, defaultswitch=True),
    "4103": dict(name="KSV-HIO-128-256", tip="Kestrova Board - 128 Inputs / 256 Outputs", swmode="2",
                 switches=128, leds=256, description_id=103, picture_id=104, picture="jpeg",
                 trailing_nul=True, defaultswitch=False),
    "32E2": dict(name="PNX-SYS2", tip="System 2 Card - 64 Inputs", swmode=None,
                 switches=64, leds=0, description_id=101, picture_id=102, picture="jpeg",
                 trailing_nul=True, defaultswitch=False),
}

NEWLINE = "\r\n"


def switch_position(number):
    """Matrix column and row of switch 1..128 (the low bytes hold 1..64, the high bytes 65..128)."""
    if number <= 64:
        return (number - 1) % 8, (number - 1) // 8
    return 8 + (number - 65) % 8, (number - 65) // 8


def xml_escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;"))


def description(board):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<veltranelimited>", "\t<kestrova>"]
    module = '\t\t<module name="%s" tip="%s"' % (xml_escape(board["name"]), xml_escape(board["tip"]))
    if board["swmode"]:
        module += ' swmode="%s"' % board["swmode"]
    lines += [module + ">", "\t\t\t<portgroup>"]
    lines.append('\t\t\t\t<ports name="Switches" type="08" configkey="9999">')
    for n in range(1, board["switches"] + 1):
        x, y = switch_position(n)
        extra = ' defaultswitch=""' if board["defaultswitch"] else ""
        lines.append('\t\t\t\t\t<port name="Switch %d" configkey="%02d%02d" switchx="%d" switchy="%d"%s/>'
                     % (n, y, x, x, y, extra))
    lines.append("\t\t\t\t</ports>")
    if board["leds"]:
        lines.append('\t\t\t\t<ports name="LEDs" type="04" configkey="9999">')
        for n in range(1, board["leds"] + 1):
            lines.append('\t\t\t\t\t<port name="LED %d" configkey="%d" ledsegment="%d"/>' % (n, n, n))
        lines.append("\t\t\t\t</ports>")
    lines += ["\t\t\t</portgroup>", "\t\t</module>", "\t</kestrova>", "</veltranelimited>"]
    data = (NEWLINE.join(lines) + NEWLINE).encode("utf-8")
    if board["trailing_nul"]:
        data += b"\0"
    return data


# A fixed 16-colour palette, so the bitmap can be written with 4 bits a pixel.
PALETTE = [
    (0, 0, 0),        # 0 black
    (255, 255, 255),  # 1 white
    (22, 92, 48),     # 2 board green
    (34, 124, 66),    # 3 light green (silk areas)
    (200, 200, 200),  # 4 silver (connector shells)
    (120, 120, 120),  # 5 grey
    (60, 60, 60),     # 6 dark grey (switch caps)
    (210, 40, 30),    # 7 LED red
    (110, 20, 15),    # 8 LED dark
    (230, 190, 60),   # 9 gold (pins)
    (240, 240, 220),  # 10 silk white
    (30, 30, 90),     # 11 chip blue-black
    (70, 140, 200),   # 12 blue
    (160, 100, 40),   # 13 brown
    (40, 40, 40),     # 14 header plastic
    (180, 220, 180),  # 15 pale green (background)
]
BLACK, WHITE, BOARD, SILK_AREA, SILVER, GREY, CAP, LED_ON, LED_OFF, GOLD, SILK, CHIP, BLUE, BROWN, PLASTIC, BACKGROUND = range(16)


def text(draw, xy, words, fill, scale=1, image=None):
    """Draws text with the default bitmap font, optionally enlarged by pixel doubling."""
    font = ImageFont.load_default()
    if scale == 1:
        draw.text(xy, words, fill=fill, font=font)
        return
    _, _, right, bottom = font.getbbox(words)
    small = Image.new("1", (right + 1, bottom + 1), 0)
    ImageDraw.Draw(small).text((0, 0), words, fill=1, font=font)
    big = small.resize((small.width * scale, small.height * scale), Image.Resampling.NEAREST)
    image.paste(fill, (xy[0], xy[1]), big)


def header_width(pins):
    return pins // 2 * 6 + 2


def header(draw, x, y, pins, label):
    """A two-row pin header with its label underneath."""
    pitch = 6
    draw.rectangle([x, y, x + header_width(pins), y + 2 * pitch + 2], fill=PLASTIC, outline=GREY)
    for i in range(pins // 2):
        for j in range(2):
            draw.rectangle([x + 3 + i * pitch, y + 3 + j * pitch, x + 4 + i * pitch, y + 4 + j * pitch], fill=GOLD)
    text(draw, (x, y + 2 * pitch + 5), label, SILK)


def picture(product, board):
    columns = 16 if board["switches"] > 64 else 8
    led_columns = board["leds"] // 8
    cell = 12
    # The 256-LED boards get a finer LED pitch so the bitmap stays a few tens of KiB.
    led_pitch = 7 if led_columns > 16 else 9
    switch_width = columns * cell
    led_width = led_columns * led_pitch
    width = max(420, 60 + switch_width + (30 + led_width if led_columns else 0) + 40)
    height = 256

    image = Image.new("P", (width, height), BACKGROUND)
    image.putpalette([c for rgb in PALETTE for c in rgb])
    draw = ImageDraw.Draw(image)

    # The board itself, with mounting holes.
    draw.rounded_rectangle([8, 8, width - 9, height - 9], radius=10, fill=BOARD, outline=BLACK)
    for hx, hy in ((20, 20), (width - 21, 20), (20, height - 21), (width - 21, height - 21)):
        draw.ellipse([hx - 5, hy - 5, hx + 5, hy + 5], fill=BACKGROUND, outline=GOLD)

    text(draw, (34, 18), board["name"], SILK, scale=2, image=image)
    text(draw, (34, 44), board["tip"], SILK)
    text(draw, (width - 100, 18), "Product " + product, SILK)

    # USB socket on the left edge and the controller chip beside it.
    draw.rectangle([8, 110, 30, 140], fill=SILVER, outline=GREY)
    draw.rectangle([12, 118, 26, 132], fill=GREY)
    text(draw, (14, 144), "USB", SILK)
    draw.rectangle([38, 100, 58, 150], fill=CHIP, outline=GREY)
    for i in range(6):
        draw.line([34, 104 + i * 8, 37, 104 + i * 8], fill=SILVER)
        draw.line([59, 104 + i * 8, 62, 104 + i * 8], fill=SILVER)

    # Switch matrix: 8 rows by 8 or 16 columns, each cell one switch input.
    sx, sy = 76, 72
    draw.rectangle([sx - 4, sy - 4, sx + switch_width + 2, sy + 8 * cell + 2], fill=SILK_AREA, outline=SILK)
    for row in range(8):
        for column in range(columns):
            x = sx + column * cell
            y = sy + row * cell
            draw.rectangle([x, y, x + cell - 4, y + cell - 4], fill=CAP, outline=BLACK)
            draw.ellipse([x + 3, y + 3, x + cell - 7, y + cell - 7], fill=GREY)
    text(draw, (sx, sy + 8 * cell + 6), "Switches 1-%d" % board["switches"], SILK)

    # LED matrix: 8 rows by 16 or 32 columns.
    if led_columns:
        lx = sx + switch_width + 30
        draw.rectangle([lx - 4, sy - 4, lx + led_width + 2, sy + 8 * led_pitch + 2], fill=SILK_AREA, outline=SILK)
        for row in range(8):
            for column in range(led_columns):
                x = lx + column * led_pitch
                y = sy + row * led_pitch
                lit = (row + column) % 3 == 0
                draw.ellipse([x, y, x + led_pitch - 3, y + led_pitch - 3], fill=LED_ON if lit else LED_OFF)
        text(draw, (lx, sy + 8 * led_pitch + 6), "LEDs 1-%d" % board["leds"], SILK)
        header(draw, lx, sy + 8 * led_pitch + 22, 16, "LED ROWS")
        header(draw, lx + 70, sy + 8 * led_pitch + 22, led_columns, "LED COLUMNS")

    # Matrix headers and the four output ports along the bottom edge.
    x = sx
    for pins, label in ((16, "ROWS"), (2 * columns, "COLUMNS")):
        header(draw, x, height - 52, pins, label)
        x += header_width(pins) + 24
    for port in range(4):
        header(draw, x + port * 46, height - 52, 10, "PORT %d" % port)
    return image


def jpeg_bytes(image):
    out = io.BytesIO()
    image.convert("RGB").save(out, format="JPEG", quality=85, optimize=False, progressive=False, subsampling=2)
    return out.getvalue()


def bmp_bytes(image):
    """A bottom-up Windows bitmap with 4 bits a pixel and the 16-colour palette."""
    width, height = image.size
    row_bytes = ((width * 4 + 31) // 32) * 4
    pixels = image.load()
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray(row_bytes)
        for x in range(width):
            index = pixels[x, y]
            if x % 2 == 0:
                row[x // 2] |= index << 4
            else:
                row[x // 2] |= index
        rows.append(bytes(row))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    offset = 14 + 40 + len(palette)
    size = offset + row_bytes * height
    file_header = struct.pack("<2sIHHI", b"BM", size, 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, row_bytes * height, 2835, 2835, 16, 16)
    return file_header + info_header + palette + b"".join(rows)


def byte_array(name, data):
    lines = ["const unsigned char %s[] = {" % name]
    for start in range(0, len(data), 20):
        lines.append("    " + ", ".join("0x%02X" % b for b in data[start:start + 20]) + ",")
    lines.append("};")
    return "\n".join(lines)


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


def main(argv):
    if len(argv) != 3 or argv[1] not in BOARDS:
        sys.stderr.write("usage: %s {%s} OUTDIR\n" % (argv[0], "|".join(BOARDS)))
        return 2
    product, outdir = argv[1], argv[2]
    board = BOARDS[product]
    os.makedirs(outdir, exist_ok=True)

    xml = description(board)
    image = picture(product, board)
    if board["picture"] == "bmp":
        pic, pic_name = bmp_bytes(image), "picture.bmp"
    else:
        pic, pic_name = jpeg_bytes(image), "picture.jpg"

    include = "\n".join([
        "// Resources of the board description plug-in %s, written by make_module_resources.py." % product,
        "constexpr int kDescriptionId = %d;" % board["description_id"],
        "constexpr int kPictureId = %d;" % board["picture_id"],
        byte_array("kDescription", xml),
        byte_array("kPicture", pic),
        "",
    ])
    write(os.path.join(outdir, "description.xml"), xml)
    write(os.path.join(outdir, pic_name), pic)
    write(os.path.join(outdir, "ModuleResources.inc"), include.encode("ascii"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
