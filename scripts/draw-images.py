#!/usr/bin/python3
"""Draws the program's pictures: the Wi-Fi illustration, the three bandwidth
icons and the application icon, all on transparent backgrounds.

A developer step, not part of the build; the PNGs it writes are committed.
Needs Debian's python3-cairo (apt-get install python3-cairo). Run from the
repository root:

    /usr/bin/python3 scripts/draw-images.py

It writes gui/forms/images/*.png and gui/forms/icons/dorsel-diagnosis-tool-*.png.
"""

import math
import os

import cairo

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
IMAGES = os.path.join(ROOT, "gui", "forms", "images")
ICONS = os.path.join(ROOT, "gui", "forms", "icons")

BLUE = (0.13, 0.45, 0.80)
BLUE_LIGHT = (0.35, 0.66, 0.95)
SLATE = (0.27, 0.31, 0.38)
SLATE_LIGHT = (0.55, 0.60, 0.68)
SCREEN = (0.88, 0.93, 0.99)


def surface(width, height):
    img = cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height)
    ctx = cairo.Context(img)
    ctx.set_antialias(cairo.ANTIALIAS_BEST)
    return img, ctx


def rounded_rect(ctx, x, y, w, h, r):
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def wifi_fan(ctx, cx, cy, radius, arcs, width, colour, dot_colour=None):
    """The Wi-Fi sign: a dot at (cx, cy) and `arcs` quarter arcs above it."""
    ctx.set_source_rgb(*(dot_colour or colour))
    ctx.arc(cx, cy, width * 0.95, 0, 2 * math.pi)
    ctx.fill()
    ctx.set_line_width(width)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_source_rgb(*colour)
    step = radius / arcs
    for i in range(1, arcs + 1):
        ctx.arc(cx, cy, step * i, -math.pi * 3 / 4, -math.pi / 4)
        ctx.stroke()


def laptop(ctx, x, y, w, h):
    """A laptop whose screen spans (x, y, w, h); the base sits below it."""
    rounded_rect(ctx, x, y, w, h, 6)
    ctx.set_source_rgb(*SLATE)
    ctx.fill()
    rounded_rect(ctx, x + 6, y + 6, w - 12, h - 12, 2)
    grad = cairo.LinearGradient(0, y, 0, y + h)
    grad.add_color_stop_rgb(0, *SCREEN)
    grad.add_color_stop_rgb(1, 0.74, 0.84, 0.96)
    ctx.set_source(grad)
    ctx.fill()
    base_y = y + h
    ctx.move_to(x - 12, base_y + 10)
    ctx.line_to(x + w + 12, base_y + 10)
    ctx.line_to(x + w, base_y)
    ctx.line_to(x, base_y)
    ctx.close_path()
    ctx.set_source_rgb(*SLATE_LIGHT)
    ctx.fill()
    rounded_rect(ctx, x - 12, base_y + 8, w + 24, 5, 2.5)
    ctx.set_source_rgb(*SLATE)
    ctx.fill()
    # A small Wi-Fi sign on the screen.
    wifi_fan(ctx, x + w / 2, y + h * 0.72, h * 0.42, 3, 3.2, BLUE)


def illustration():
    width, height = 437, 202
    img, ctx = surface(width, height)

    laptop(ctx, 28, 62, 96, 66)
    laptop(ctx, width - 28 - 96, 62, 96, 66)

    # Dotted path between the two machines, through the access point.
    ctx.set_source_rgb(*BLUE_LIGHT)
    ctx.set_line_width(4)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_dash([0.1, 12])
    ctx.move_to(150, 112)
    ctx.curve_to(185, 150, 252, 150, 287, 112)
    ctx.stroke()
    ctx.set_dash([])

    # The big Wi-Fi sign in the middle, with a soft halo.
    cx, cy = width / 2, 128
    halo = cairo.RadialGradient(cx, cy - 40, 10, cx, cy - 40, 100)
    halo.add_color_stop_rgba(0, *BLUE_LIGHT, 0.28)
    halo.add_color_stop_rgba(1, *BLUE_LIGHT, 0.0)
    ctx.set_source(halo)
    ctx.arc(cx, cy - 40, 100, 0, 2 * math.pi)
    ctx.fill()
    wifi_fan(ctx, cx, cy, 104, 4, 11, BLUE, dot_colour=BLUE)

    # Small pulses around each laptop, as if both were talking.
    for px in (76, width - 76):
        ctx.set_source_rgba(*BLUE_LIGHT, 0.8)
        ctx.set_line_width(3)
        for r in (12, 21):
            ctx.arc(px, 40, r, -math.pi * 3 / 4, -math.pi / 4)
            ctx.stroke()
        ctx.arc(px, 40, 3.5, 0, 2 * math.pi)
        ctx.fill()

    img.write_to_png(os.path.join(IMAGES, "ani_wifi_04.png"))


def bandwidth_icon(name, colour, lit):
    """Three rising bars, `lit` of them in `colour`, the rest grey. The bars
    sit on whole pixels so that they stay sharp at 16 x 16."""
    img, ctx = surface(16, 16)
    dark = tuple(c * 0.68 for c in colour)
    for i in range(3):
        x = 1 + i * 5
        top = 10 - i * 4
        if i < lit:
            edge, fill = dark, colour
        else:
            edge, fill = (0.64, 0.66, 0.70), (0.86, 0.87, 0.89)
        rounded_rect(ctx, x, top, 4, 15 - top, 1)
        ctx.set_source_rgb(*edge)
        ctx.fill()
        ctx.rectangle(x + 1, top + 1, 2, 15 - top - 2)
        ctx.set_source_rgb(*fill)
        ctx.fill()
    img.write_to_png(os.path.join(IMAGES, name))


def app_icon(size):
    """A blue rounded tile with a white Wi-Fi sign and, where there is room,
    a green check badge."""
    img, ctx = surface(size, size)
    ctx.scale(size / 256.0, size / 256.0)
    rounded_rect(ctx, 12, 12, 232, 232, 48)
    grad = cairo.LinearGradient(0, 0, 0, 256)
    grad.add_color_stop_rgb(0, *BLUE_LIGHT)
    grad.add_color_stop_rgb(1, *BLUE)
    ctx.set_source(grad)
    ctx.fill()

    if size <= 16:
        wifi_fan(ctx, 128, 184, 124, 2, 30, (1, 1, 1))
    else:
        wifi_fan(ctx, 112, 166, 114, 3, 20, (1, 1, 1))
        cx, cy, r = 192, 192, 40
        ctx.arc(cx, cy, r + 8, 0, 2 * math.pi)
        ctx.set_source_rgb(1, 1, 1)
        ctx.fill()
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        ctx.set_source_rgb(0.18, 0.68, 0.29)
        ctx.fill()
        ctx.set_source_rgb(1, 1, 1)
        ctx.set_line_width(13)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.move_to(cx - 18, cy + 1)
        ctx.line_to(cx - 5, cy + 14)
        ctx.line_to(cx + 19, cy - 12)
        ctx.stroke()
    img.write_to_png(os.path.join(ICONS, "dorsel-diagnosis-tool-%d.png" % size))


def main():
    os.makedirs(IMAGES, exist_ok=True)
    os.makedirs(ICONS, exist_ok=True)
    illustration()
    bandwidth_icon("bandwidth_green.png", (0.20, 0.72, 0.30), 3)
    bandwidth_icon("bandwidth_yello.png", (0.96, 0.74, 0.10), 2)
    bandwidth_icon("bandwidth_red.png", (0.88, 0.20, 0.18), 1)
    for size in (16, 32, 48, 256):
        app_icon(size)


if __name__ == "__main__":
    main()
