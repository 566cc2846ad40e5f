#!/usr/bin/env python3
"""Writes the program's pictures: res/icons/<n>.svg, res/cursors/<n>.svg and the cursors'
hot-spot table. One style throughout: a 1-pixel dark outline and the small palette below;
icons on 24 x 24 (the folder 4665 on 48 x 48, the history strip 2143 as 25 cells of
25 x 23), cursors on 32 x 32 with a white rim so that they show on any picture.

Run from the top of the checkout: tools/make-artwork.py [res-folder]"""
import math
import os
import sys

OUT = "#1f2a33"     # the outline
WHITE = "#ffffff"
LIGHT = "#dde3e8"
GREY = "#98a3ad"
BLUE = "#3a78c9"
PALEBLUE = "#a9c8ef"
RED = "#d23c2d"
YELLOW = "#f2c12e"
GREEN = "#3f9e4f"
BROWN = "#a4672e"
GROUND = "#c3ced6"  # a pressed button's ground
GROUND_DARK = "#6b7780"


# ---- shapes; coordinates on the pixel grid, outlines centred on half pixels ----

def attrs(fill="none", stroke=OUT, width=1, dash=None, extra=""):
    a = f'fill="{fill}" stroke="{stroke}" stroke-width="{width}"'
    if dash:
        a += f' stroke-dasharray="{dash}"'
    if stroke != "none":
        a += ' stroke-linejoin="round" stroke-linecap="round"'
    return a + extra


def rect(x, y, w, h, fill=WHITE, stroke=OUT, dash=None, rx=0, width=1):
    r = f' rx="{rx}"' if rx else ""
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}"{r} {attrs(fill, stroke, width, dash)}/>'


def box(x0, y0, x1, y1, fill=WHITE, stroke=OUT, dash=None):
    """A framed box whose outline runs through the pixels x0..x1, y0..y1."""
    return rect(x0 + 0.5, y0 + 0.5, x1 - x0, y1 - y0, fill, stroke, dash)


def fill(x, y, w, h, colour):
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{colour}"/>'


def poly(points, fill=WHITE, stroke=OUT, closed=True, width=1, dash=None):
    p = " ".join(f"{x},{y}" for x, y in points)
    tag = "polygon" if closed else "polyline"
    return f'<{tag} points="{p}" {attrs(fill if closed else "none", stroke, width, dash)}/>'


def line(points, stroke=OUT, width=1, dash=None):
    return poly(points, stroke=stroke, closed=False, width=width, dash=dash)


def circle(cx, cy, r, fill=WHITE, stroke=OUT, width=1, dash=None):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" {attrs(fill, stroke, width, dash)}/>'


def ellipse(cx, cy, rx, ry, fill=WHITE, stroke=OUT, width=1, dash=None):
    return f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" {attrs(fill, stroke, width, dash)}/>'


def path(d, fill="none", stroke=OUT, width=1, dash=None):
    return f'<path d="{d}" {attrs(fill, stroke, width, dash)}/>'


def group(parts, dx=0, dy=0, scale=1.0):
    t = f"translate({dx},{dy})" + (f" scale({scale})" if scale != 1.0 else "")
    return f'<g transform="{t}">' + "".join(parts) + "</g>"


def arrow_head(x, y, angle, size=3.5, colour=OUT):
    """A filled head whose tip is (x, y), pointing along angle (degrees, 0 = right)."""
    a = math.radians(angle)
    back = (x - size * math.cos(a), y - size * math.sin(a))
    side = (-math.sin(a) * size * 0.7, math.cos(a) * size * 0.7)
    pts = [(x, y), (back[0] + side[0], back[1] + side[1]), (back[0] - side[0], back[1] - side[1])]
    return poly([(round(px, 2), round(py, 2)) for px, py in pts], fill=colour, stroke=colour)


def arrow(x0, y0, x1, y1, colour=OUT, size=3.5):
    angle = math.degrees(math.atan2(y1 - y0, x1 - x0))
    a = math.radians(angle)
    end = (x1 - size * 0.8 * math.cos(a), y1 - size * 0.8 * math.sin(a))
    return line([(x0, y0), (round(end[0], 2), round(end[1], 2))], stroke=colour, width=1.5) + \
        arrow_head(x1, y1, angle, size, colour)


def plus(cx, cy, r=3, colour=GREEN):
    return line([(cx - r, cy), (cx + r, cy)], colour, 2) + line([(cx, cy - r), (cx, cy + r)], colour, 2)


def minus(cx, cy, r=3, colour=RED):
    return line([(cx - r, cy), (cx + r, cy)], colour, 2)


def cross(cx, cy, r=3, colour=RED):
    return line([(cx - r, cy - r), (cx + r, cy + r)], colour, 2) + \
        line([(cx - r, cy + r), (cx + r, cy - r)], colour, 2)


def badge_plus(cx=18, cy=18):
    return circle(cx, cy, 4.5, GREEN) + line([(cx - 2.5, cy), (cx + 2.5, cy)], WHITE, 1.5) + \
        line([(cx, cy - 2.5), (cx, cy + 2.5)], WHITE, 1.5)


def badge_cross(cx=18, cy=18):
    return circle(cx, cy, 4.5, RED) + line([(cx - 2, cy - 2), (cx + 2, cy + 2)], WHITE, 1.5) + \
        line([(cx - 2, cy + 2), (cx + 2, cy - 2)], WHITE, 1.5)


def badge_minus(cx=18, cy=18):
    return circle(cx, cy, 4.5, RED) + line([(cx - 2.5, cy), (cx + 2.5, cy)], WHITE, 1.5)


# ---- motifs on a 24 x 24 grid ----

def page(x0=4, y0=2, x1=19, y1=21, colour=WHITE):
    f = 5
    return poly([(x0 + .5, y0 + .5), (x1 - f + .5, y0 + .5), (x1 + .5, y0 + f + .5),
                 (x1 + .5, y1 + .5), (x0 + .5, y1 + .5)], colour) + \
        line([(x1 - f + .5, y0 + .5), (x1 - f + .5, y0 + f + .5), (x1 + .5, y0 + f + .5)])


def picture(x0=2, y0=4, x1=21, y1=19):
    """A small landscape: sky, sun and a hill."""
    return box(x0, y0, x1, y1, PALEBLUE) + circle(x0 + 5, y0 + 4.5, 2, YELLOW) + \
        poly([(x0 + 1, y1), (x0 + 7, y1 - 7), (x0 + 11, y1 - 3), (x0 + 14, y1 - 6),
              (x1, y1 - 1), (x1, y1)], GREEN)


def folder(colour=YELLOW):
    return poly([(1.5, 5.5), (8.5, 5.5), (10.5, 7.5), (20.5, 7.5), (20.5, 19.5), (1.5, 19.5)], colour) + \
        poly([(1.5, 19.5), (4.5, 10.5), (22.5, 10.5), (20.5, 19.5)], "#f7d96b")


def floppy(colour=BLUE):
    return poly([(2.5, 2.5), (18.5, 2.5), (21.5, 5.5), (21.5, 21.5), (2.5, 21.5)], colour) + \
        box(6, 2, 16, 9, LIGHT) + fill(13, 4, 2, 4, OUT) + box(5, 13, 18, 21, WHITE) + \
        line([(8, 16.5), (15, 16.5)], GREY) + line([(8, 18.5), (15, 18.5)], GREY)


def printer():
    return box(6, 2, 17, 9, WHITE) + box(2, 8, 21, 17, LIGHT) + circle(18, 11, 1, GREEN, "none") + \
        box(6, 14, 17, 21, WHITE) + line([(8, 17.5), (15, 17.5)], GREY) + line([(8, 19.5), (13, 19.5)], GREY)


def magnifier(sign=None):
    parts = [line([(14, 14), (21, 21)], OUT, 4), line([(14.5, 14.5), (20.5, 20.5)], BROWN, 2),
             circle(9.5, 9.5, 6.5, PALEBLUE, OUT, 1.5)]
    if sign == "+":
        parts.append(line([(6.5, 9.5), (12.5, 9.5)], OUT, 2) + line([(9.5, 6.5), (9.5, 12.5)], OUT, 2))
    elif sign == "-":
        parts.append(line([(6.5, 9.5), (12.5, 9.5)], OUT, 2))
    elif sign == "1:1":
        parts.append(line([(6.5, 7), (6.5, 12.5)], OUT, 1.5) + line([(12.5, 7), (12.5, 12.5)], OUT, 1.5) +
                     fill(9, 7.5, 1, 1, OUT) + fill(9, 10.5, 1, 1, OUT))
    return "".join(parts)


def brush(dx=0, dy=0, tip=BLUE):
    return group([
        line([(21, 2), (12, 11)], OUT, 4), line([(20.5, 2.5), (12.5, 10.5)], BROWN, 2),
        poly([(10.5, 10.5), (13.5, 13.5), (11.5, 15.5), (8.5, 12.5)], GREY),
        path("M8.5,12.5 C5,13 4,16 4,18 C4,20 3,21 2,22 C6,22 10,20 11.5,15.5 Z", tip),
    ], dx, dy)


def bucket():
    return poly([(4.5, 9.5), (12.5, 3.5), (19.5, 12.5), (11.5, 18.5)], LIGHT) + \
        path("M4.5,9.5 C2,12 2,16 3.5,19 C5,21 6.5,19 5.5,16 L4.5,9.5", BLUE) + \
        line([(8, 6.5), (12.5, 3.5)], OUT) + path("M19,16 C17.5,19 17.5,21.5 19.5,21.5 C21.5,21.5 21.5,19 20,16 Z", BLUE)


def drop(cx=12, top=2, bottom=21, colour=BLUE):
    h = bottom - top
    r = h * 0.34
    cy = bottom - r
    return path(f"M{cx},{top + .5} C{cx + r * 0.4},{top + h * 0.3} {cx + r},{cy - r * 0.4} {cx + r},{cy} "
                f"A{r},{r} 0 0 1 {cx - r},{cy} C{cx - r},{cy - r * 0.4} {cx - r * 0.4},{top + h * 0.3} "
                f"{cx},{top + .5} Z", colour) + \
        path(f"M{cx - r * 0.55},{cy} A{r * 0.55},{r * 0.55} 0 0 0 {cx},{cy + r * 0.55}", "none", WHITE, 1.5)


def eraser():
    return poly([(2.5, 15.5), (11.5, 6.5), (17.5, 12.5), (8.5, 21.5), (5.5, 21.5), (2.5, 18.5)], WHITE) + \
        poly([(11.5, 6.5), (15.5, 2.5), (21.5, 8.5), (17.5, 12.5)], RED) + \
        line([(12.5, 21.5), (21.5, 21.5)], GREY)


def letter_t(colour=OUT):
    return poly([(4.5, 3.5), (19.5, 3.5), (19.5, 8.5), (17.5, 8.5), (16.5, 6.5), (13.5, 6.5), (13.5, 18.5),
                 (15.5, 19.5), (15.5, 20.5), (8.5, 20.5), (8.5, 19.5), (10.5, 18.5), (10.5, 6.5),
                 (7.5, 6.5), (6.5, 8.5), (4.5, 8.5)], colour, OUT)


def letter_a(x=3, y=3, s=1.0, colour=BLUE):
    return group([poly([(6.5, 0.5), (9.5, 0.5), (15.5, 16.5), (12.5, 16.5), (11, 12.5), (5, 12.5),
                        (3.5, 16.5), (0.5, 16.5)], colour),
                  poly([(6, 9.5), (10, 9.5), (8, 4)], WHITE)], x, y, s)


def dropper(dx=0, dy=0, liquid=BLUE):
    return group([
        poly([(3.5, 20.5), (3.5, 17.5), (12.5, 8.5), (15.5, 11.5), (6.5, 20.5)], WHITE),
        poly([(3.5, 20.5), (3.5, 17.5), (7.5, 13.5), (10.5, 16.5), (6.5, 20.5)], liquid),
        line([(11, 7), (17, 13)], OUT, 2),
        path("M14,8 L17,5 C18.5,3.5 20.5,3.5 21,5 C21.5,6.5 20.5,7.5 19,9 L16,12 Z", OUT, OUT),
    ], dx, dy)


def scissors(dx=0, dy=0):
    return group([
        line([(6, 2), (15, 15)], OUT, 2), line([(18, 2), (9, 15)], OUT, 2),
        circle(7, 18, 3.5, RED, OUT, 1.5), circle(17, 18, 3.5, RED, OUT, 1.5),
        circle(12, 9, 1, WHITE, OUT),
    ], dx, dy)


def clipboard():
    return box(3, 4, 20, 22, BROWN) + box(6, 7, 17, 20, WHITE) + box(8, 2, 15, 6, GREY) + \
        line([(8, 10.5), (15, 10.5)], GREY) + line([(8, 13.5), (15, 13.5)], GREY) + line([(8, 16.5), (13, 16.5)], GREY)


def sheet(y, colour):
    """One layer: a flat sheet seen at a slant."""
    return poly([(8.5, y + .5), (22.5, y + .5), (15.5, y + 7.5), (1.5, y + 7.5)], colour)


def layers(count=3, colours=(LIGHT, PALEBLUE, BLUE), top=3):
    return "".join(sheet(top + 5 * (count - 1 - i), colours[i % len(colours)]) for i in range(count))


def gear(cx=12, cy=12, r_out=9.5, r_in=7, teeth=8, colour=GREY):
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * (i + 0.5) / (teeth * 4)
        r = r_out if (i % 4) in (1, 2) else r_in
        pts.append((round(cx + r * math.cos(a), 2), round(cy + r * math.sin(a), 2)))
    return poly(pts, colour) + circle(cx, cy, 3, WHITE)


def handles(points, size=3):
    return "".join(fill(x - size / 2, y - size / 2, size, size, OUT) for x, y in points)


def star(cx, cy, r, colour=YELLOW, points=5):
    pts = []
    for i in range(points * 2):
        a = math.pi * i / points - math.pi / 2
        rr = r if i % 2 == 0 else r * 0.45
        pts.append((round(cx + rr * math.cos(a), 2), round(cy + rr * math.sin(a), 2)))
    return poly(pts, colour)


def curved_arrow(clockwise=True, colour=BLUE):
    if clockwise:
        return path("M5,15 C4,8 10,4 16,7", "none", colour, 2.5) + arrow_head(20.5, 9, 30, 6, colour)
    return path("M19,15 C20,8 14,4 8,7", "none", colour, 2.5) + arrow_head(3.5, 9, 150, 6, colour)


def bezier():
    return path("M3,19 C6,4 18,20 21,5", "none", OUT, 1.5) + handles([(3, 19), (21, 5)])


# ---- the icons ----

ICONS = {}


def icon(*numbers, size=(24, 24)):
    def register(draw):
        for n in numbers:
            ICONS[n] = (draw, size)
        return draw
    return register


@icon(2543)  # rectangle selection
def rect_selection():
    return box(3, 5, 20, 18, "none", OUT, "2,2")


@icon(2567)  # polygon selection
def polygon_selection():
    return poly([(3.5, 9.5), (10.5, 3.5), (20.5, 7.5), (17.5, 19.5), (7.5, 20.5)], "none", OUT, dash="2,2") + \
        handles([(3.5, 9.5), (10.5, 3.5), (20.5, 7.5), (17.5, 19.5), (7.5, 20.5)], 2)


@icon(4640)  # ellipse selection
def ellipse_selection():
    return ellipse(12, 12, 9.5, 7.5, "none", OUT, dash="2,2")


@icon(2544)  # free (lasso) selection
def lasso():
    return path("M6,16 C1,12 4,4 12,4 C20,4 23,10 18,14 C15,16.5 10,16 8,15", "none", OUT, 1, "2,2") + \
        path("M8,15 C5,17 7,20 9,21", "none", BROWN, 1.5)


@icon(2545)  # magic wand
def magic_wand():
    return line([(3, 21), (14, 10)], OUT, 3.5) + line([(3.5, 20.5), (13.5, 10.5)], WHITE, 1.5) + \
        star(17, 7, 6)


@icon(3367)  # colour range selection
def colour_range():
    return box(2, 2, 17, 15, "none", OUT, "2,2") + fill(4, 4, 4, 4, RED) + fill(8, 4, 4, 4, GREEN) + \
        fill(4, 8, 4, 4, BLUE) + dropper(4, 2)


@icon(2546)  # move
def move():
    return arrow(12, 12, 12, 1.5) + arrow(12, 12, 12, 22.5) + arrow(12, 12, 1.5, 12) + \
        arrow(12, 12, 22.5, 12) + circle(12, 12, 2, WHITE)


@icon(3414)  # the picture a quarter turn to the right
def rotate_right():
    return picture(4, 10, 20, 22) + curved_arrow(True)


@icon(3417)  # the picture a quarter turn to the left
def rotate_left():
    return picture(4, 10, 20, 22) + curved_arrow(False)


@icon(3387)  # histogram levels, the one-click panel's
def histogram():
    bars = [3, 6, 10, 14, 11, 7, 9, 13, 8, 4]
    return box(2, 3, 21, 21, WHITE) + "".join(fill(3 + 1.8 * i, 20 - h, 1.6, h, OUT) for i, h in enumerate(bars)) + \
        line([(3, 20.5), (21, 20.5)], GREY)


@icon(2573)  # free rotation
def free_rotation():
    return poly([(12, 6), (18, 12), (12, 18), (6, 12)], PALEBLUE) + \
        path("M3.5,9 A9,9 0 0 1 18,4.5", "none", BLUE, 2) + arrow_head(21, 7.5, 40, 5, BLUE) + \
        path("M20.5,15 A9,9 0 0 1 6,19.5", "none", BLUE, 2) + arrow_head(3, 16.5, 220, 5, BLUE)


@icon(3389)  # free transform (distort)
def distort():
    pts = [(3.5, 5.5), (17.5, 2.5), (21.5, 19.5), (6.5, 16.5)]
    return poly(pts, PALEBLUE) + handles(pts)


@icon(4602)  # perspective
def perspective():
    pts = [(7.5, 4.5), (16.5, 4.5), (21.5, 19.5), (2.5, 19.5)]
    return poly(pts, PALEBLUE) + handles(pts)


@icon(4601)  # free transform size
def transform_size():
    pts = [(4, 4), (20, 4), (20, 20), (4, 20), (12, 4), (20, 12), (12, 20), (4, 12)]
    return box(4, 4, 20, 20, "none", OUT, "2,2") + box(7, 7, 16, 16, PALEBLUE) + handles(pts)


@icon(2562)  # line
def line_tool():
    return line([(4, 20), (20, 4)], OUT, 2) + circle(4, 20, 2, BLUE) + circle(20, 4, 2, BLUE)


@icon(2561)  # polyline
def polyline_tool():
    pts = [(3, 19), (8, 6), (14, 17), (21, 4)]
    return line(pts, OUT, 2) + "".join(circle(x, y, 1.8, BLUE) for x, y in pts)


@icon(2560)  # circle
def circle_tool():
    return circle(12, 12, 8.5, "none", BLUE, 3) + circle(12, 12, 10, "none", OUT) + circle(12, 12, 7, "none", OUT)


@icon(2558)  # brush
def brush_tool():
    return brush()


@icon(4658)  # history brush: paints the last step back
def history_brush():
    return brush(0, 0, GREEN) + circle(17, 17, 5, WHITE) + line([(17, 14), (17, 17), (19.5, 18.5)], OUT, 1.5)


@icon(2557)  # spray
def spray():
    return box(4, 9, 13, 22, RED) + box(6, 6, 11, 9, GREY) + box(7, 3, 10, 6, LIGHT) + \
        "".join(fill(x, y, 1.5, 1.5, BLUE) for x, y in
                [(14, 2), (17, 3), (20, 2), (15, 5), (18, 6), (21, 5), (16, 8), (19, 9), (14, 10), (21, 11)])


@icon(2556)  # fill
def fill_tool():
    return bucket()


@icon(2555)  # gradient
def gradient():
    return '<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#ffffff"/>' \
           f'<stop offset="1" stop-color="{BLUE}"/></linearGradient></defs>' + box(2, 4, 21, 19, "url(#g)")


@icon(2554)  # water drop
def water_drop():
    return drop()


@icon(2551)  # eraser
def eraser_tool():
    return eraser()


@icon(2550)  # text
def text_tool():
    return letter_t(WHITE)


@icon(2564)  # zoom in
def zoom_in():
    return magnifier("+")


@icon(2565)  # zoom out
def zoom_out():
    return magnifier("-")


@icon(2566)  # actual size
def actual_size():
    return magnifier("1:1")


@icon(2572)  # fit the picture to the window
def fit_window():
    return box(2, 2, 21, 21, LIGHT) + box(7, 7, 16, 16, PALEBLUE) + arrow(7, 7, 3, 3, OUT, 3) + \
        arrow(16, 7, 20, 3, OUT, 3) + arrow(7, 16, 3, 20, OUT, 3) + arrow(16, 16, 20, 20, OUT, 3)


@icon(2547)  # colour pick
def colour_pick():
    return dropper()


@icon(4151)  # path
def path_tool():
    return bezier() + line([(3, 19), (9, 11)], GREY) + line([(21, 5), (15, 13)], GREY) + \
        circle(9, 11, 1.5, WHITE) + circle(15, 13, 1.5, WHITE)


@icon(4139)  # make path: a pen nib drawing a curve
def make_path():
    return path("M2,21 C5,12 10,16 12,10", "none", OUT, 1.5) + \
        poly([(12.5, 10.5), (16.5, 3.5), (21.5, 8.5), (14.5, 12.5)], WHITE) + circle(16.5, 7.5, 1, OUT)


@icon(4144)  # move point
def move_point():
    return path("M2,20 C5,6 14,22 22,8", "none", GREY, 1.5) + arrow(12, 12, 12, 3, OUT, 3) + \
        arrow(12, 12, 12, 21, OUT, 3) + arrow(12, 12, 3, 12, OUT, 3) + arrow(12, 12, 21, 12, OUT, 3) + \
        handles([(12, 12)], 4)


@icon(4142)  # add point
def add_point():
    return path("M2,20 C5,6 14,22 22,8", "none", OUT, 1.5) + handles([(12, 14.3)], 4) + plus(18, 4.5, 3)


@icon(4141)  # remove point
def remove_point():
    return path("M2,20 C5,6 14,22 22,8", "none", OUT, 1.5) + handles([(12, 14.3)], 4) + minus(18, 4.5, 3)


@icon(4143)  # no mouse handling: the pointer alone
def no_mouse():
    return poly([(6.5, 2.5), (6.5, 18.5), (10.5, 14.5), (13.5, 21.5), (16.5, 20.5), (13.5, 13.5),
                 (18.5, 13.5)], WHITE)


@icon(3481)  # stretch and squeeze: a bulge
def stretch_squeeze():
    return box(2, 2, 21, 21, LIGHT) + path("M5,5 Q12,1 19,5 Q23,12 19,19 Q12,23 5,19 Q1,12 5,5 Z", PALEBLUE) + \
        circle(12, 12, 2, BLUE)


@icon(3480)  # start image: back to the picture the tool started from
def start_image():
    return picture(2, 7, 17, 21) + path("M21,12 C21,5 15,2 9,4", "none", BLUE, 2) + \
        arrow_head(6, 5.5, 200, 5, BLUE)


@icon(4149)  # the stretch panel's start image: the face as it was, warps taken back
def stretch_start_image():
    return box(2, 7, 17, 21, LIGHT) + circle(9.5, 14, 4, PALEBLUE) + \
        path("M21,12 C21,5 15,2 9,4", "none", BLUE, 2) + arrow_head(6, 5.5, 200, 5, BLUE)


@icon(3384)  # linear gradient: dark to light along the baseline
def gradient_linear():
    return "".join(fill(3 + 3 * i, 4, 3, 16, c) for i, c in
                   enumerate([OUT, GROUND_DARK, GREY, GROUND, LIGHT, WHITE])) + box(3, 4, 21, 20, "none")


@icon(3378)  # mirrored gradient: dark in the middle, light at both ends
def gradient_mirrored():
    return "".join(fill(3 + 3 * i, 4, 3, 16, c) for i, c in
                   enumerate([WHITE, GREY, OUT, OUT, GREY, WHITE])) + box(3, 4, 21, 20, "none")


@icon(3342)  # take the sample colour
def colour_pick_sample():
    return fill(14, 14, 8, 8, RED) + box(14, 14, 22, 22, "none") + dropper(-1, 0, RED)


@icon(3346)  # take another sample colour and add its pixels
def colour_add_sample():
    return dropper(-1, 0, RED) + plus(18, 18, 4)


@icon(3355)  # take the colour range back: nothing selected
def colour_range_reset():
    return box(3, 3, 21, 21, "none", OUT, "2,2") + cross(12, 12, 5)


@icon(3495)  # the stretch panel's face: eyes and nose to mark
def stretch_face():
    return ellipse(12, 12, 9, 10.5, YELLOW) + circle(8.5, 9.5, 1.5, OUT, OUT) + \
        circle(15.5, 9.5, 1.5, OUT, OUT) + box(6, 7, 11, 12, "none", RED, "1,1") + \
        line([(12, 11), (11, 15), (13, 15)]) + path("M8,18 Q12,20.5 16,18", "none", OUT)


@icon(3307)  # new document
def file_new():
    return page() + star(17, 17, 6)


@icon(2536, 3438)  # open; also the one-click panel's
def file_open():
    return folder()


@icon(2535)  # save
def file_save():
    return floppy()


@icon(2577)  # save as
def file_save_as():
    return floppy() + line([(12, 21), (21, 12)], OUT, 4) + line([(12.5, 20.5), (20.5, 12.5)], YELLOW, 2)


@icon(2540)  # acquire from a scanner
def acquire():
    return box(2, 11, 21, 19, LIGHT) + poly([(2.5, 11.5), (6.5, 4.5), (21.5, 4.5), (21.5, 11.5)], PALEBLUE) + \
        line([(4, 15.5), (19, 15.5)], GREEN, 2) + circle(18, 17.5, 0.8, RED, "none")


@icon(2578)  # print
def file_print():
    return printer()


@icon(4662)  # print (preview): printer with a lens
def print_preview():
    return group([printer()], 0, 0, 0.85) + circle(16, 15, 4.5, PALEBLUE, OUT, 1.5) + line([(19.5, 18.5), (22, 21)], OUT, 2.5)


def outlined_curve(d, colour=BLUE):
    return path(d, "none", OUT, 4.5) + path(d, "none", colour, 2.5)


def outlined_head(x, y, angle, size, colour=BLUE):
    return arrow_head(x, y, angle, size, colour).replace(f'stroke="{colour}"', f'stroke="{OUT}"')


@icon(2542)  # undo
def undo():
    return outlined_curve("M20,19 C21,10 15,7 7,8") + outlined_head(2.5, 8.5, 180, 7)


@icon(2541)  # redo
def redo():
    return outlined_curve("M4,19 C3,10 9,7 17,8") + outlined_head(21.5, 8.5, 0, 7)


@icon(3312)  # select none
def select_none():
    return box(2, 2, 17, 15, "none", OUT, "2,2") + badge_cross(17, 17)


@icon(2586, 3423)  # copy to a new picture; also the one-click panel's
def cut_to_new():
    return page(8, 5, 21, 22) + group([scissors()], 0, 0, 0.6) + star(17, 17, 4)


@icon(2575)  # copy
def edit_copy():
    return page(2, 1, 14, 16) + page(9, 7, 21, 22, PALEBLUE)


@icon(2576)  # cut
def edit_cut():
    return scissors()


@icon(2590)  # paste
def edit_paste():
    return clipboard() + page(10, 10, 21, 22, PALEBLUE)


@icon(2570)  # the web site: a globe
def globe():
    return circle(12, 12, 9.5, PALEBLUE) + ellipse(12, 12, 4, 9.5, "none") + line([(2.5, 12), (21.5, 12)]) + \
        path("M4,7 Q12,9.5 20,7 M4,17 Q12,14.5 20,17", "none", OUT) + \
        path("M7,9 Q9,6 12,7 Q14,10 11,11 Q8,13 7,9 Z M14,14 Q17,13 18,16 Q16,19 14,17 Z", GREEN, "none")


@icon(2571, 3383)  # auto colour; also the one-click panel's
def auto_colour():
    return fill(3, 6, 4, 15, RED) + fill(9, 10, 4, 11, GREEN) + fill(15, 4, 4, 17, BLUE) + \
        box(3, 6, 6, 20, "none") + box(9, 10, 12, 20, "none") + box(15, 4, 18, 20, "none") + star(18, 5, 5)


@icon(4154)  # swap foreground and background colours
def swap_colours():
    return box(9, 9, 20, 20, WHITE) + box(3, 3, 14, 14, RED) + \
        path("M17,3 C20,3 21,4 21,7", "none", OUT, 1.5) + arrow_head(21, 9, 90, 3.5) + arrow_head(15, 3, 180, 3.5) + \
        path("M3,17 C3,20 4,21 7,21", "none", OUT, 1.5) + arrow_head(9, 21, 0, 3.5) + arrow_head(3, 15, 270, 3.5)


@icon(4846)  # brush panel, soft round brush
def brush_round():
    soft = "".join(f'<circle cx="12" cy="12" r="{r}" fill="{OUT}" fill-opacity="0.2"/>' for r in (9, 7, 5, 3.5, 2))
    return box(1, 1, 22, 22, WHITE) + soft


@icon(4843)  # brush panel, picture brush
def brush_picture():
    return box(1, 1, 22, 22, WHITE) + star(12, 12, 9, BLUE)


@icon(2715)  # brightness and contrast
def bright_contrast():
    rays = "".join(line([(12 + 7.5 * math.cos(a), 12 + 7.5 * math.sin(a)),
                         (12 + 10.5 * math.cos(a), 12 + 10.5 * math.sin(a))], OUT, 1.5)
                   for a in [i * math.pi / 4 for i in range(8)])
    return rays + circle(12, 12, 5.5, YELLOW) + path("M12,6.5 A5.5,5.5 0 0 1 12,17.5 Z", OUT)


@icon(2615)  # colour adjustment
def colour_adjust():
    return circle(12, 8, 5.5, RED) + circle(8, 15, 5.5, GREEN) + circle(16, 15, 5.5, BLUE)


@icon(2518, 3403)  # image size; also the one-click panel's
def image_size():
    return picture(2, 8, 14, 21) + arrow(13, 11, 21, 3, OUT, 4) + line([(16, 2.5), (21.5, 2.5), (21.5, 8)], OUT, 1.5)


@icon(3468)  # canvas size
def canvas_size():
    return box(5, 5, 18, 18, WHITE, OUT, "2,1") + box(8, 8, 15, 15, PALEBLUE) + arrow(12, 4, 12, 0.5, OUT, 3) + \
        arrow(12, 19, 12, 23.5, OUT, 3) + arrow(4, 12, 0.5, 12, OUT, 3) + arrow(19, 12, 23.5, 12, OUT, 3)


@icon(2114)  # filter settings: sliders
def filter_settings():
    return "".join(line([(x, 3), (x, 21)], GREY, 2) + box(x - 3, y, x + 2, y + 3, BLUE)
                   for x, y in [(6, 12), (12, 5), (18, 15)])


@icon(2569)  # layer panel
def layer_panel():
    return layers()


@icon(2581)  # flatten: the layers pressed into one
def flatten():
    return sheet(13, BLUE) + arrow(12, 1, 12, 12, OUT, 5) + line([(4, 4.5), (8, 4.5)], GREY, 2) + \
        line([(16, 4.5), (20, 4.5)], GREY, 2)


@icon(2582)  # add layer
def layer_add():
    return layers(2, (LIGHT, PALEBLUE), 5) + badge_plus(18, 17)


@icon(2583)  # delete layer
def layer_delete():
    return layers(2, (LIGHT, PALEBLUE), 5) + badge_cross(18, 17)


@icon(2588)  # duplicate layer
def layer_duplicate():
    return sheet(11, PALEBLUE) + sheet(5, PALEBLUE) + path("M4,6 C1,8 1,12 3,14", "none", GREEN, 1.5) + \
        arrow_head(4.5, 15.5, 60, 3.5, GREEN)


@icon(2182)  # merge up
def merge_up():
    return sheet(2, PALEBLUE) + sheet(14, LIGHT) + arrow(12, 20, 12, 7, GREEN, 5)


@icon(2181)  # merge down
def merge_down():
    return sheet(2, LIGHT) + sheet(14, PALEBLUE) + arrow(12, 4, 12, 17, GREEN, 5)


@icon(1118)  # convert to raster: pixels
def to_raster():
    cells = "".join(fill(3 + 4.5 * (i % 4), 3 + 4.5 * (i // 4), 4, 4, BLUE if (i * 7) % 3 else PALEBLUE)
                    for i in range(16))
    return cells + box(2, 2, 20, 20, "none")


@icon(2580)  # drop shadow
def drop_shadow():
    return fill(7, 7, 15, 15, GREY) + box(2, 2, 16, 16, YELLOW)


@icon(2524)  # settings
def settings():
    return gear()


@icon(2188)  # grid
def grid():
    return box(2, 2, 21, 21, WHITE) + "".join(line([(2.5 + 5 * i, 2.5), (2.5 + 5 * i, 21.5)], GREY) +
                                              line([(2.5, 2.5 + 5 * i), (21.5, 2.5 + 5 * i)], GREY)
                                              for i in (1, 2, 3)) + box(2, 2, 21, 21, "none")


@icon(3373, 3388)  # greyscale; also the one-click panel's
def greyscale():
    return "".join(fill(2 + 5 * i, 4, 5, 16, c) for i, c in
                   enumerate(["#ffffff", "#c0c0c0", "#808080", "#404040"])) + box(2, 4, 21, 19, "none")


@icon(4642)  # red eye
def red_eye():
    return path("M1.5,12 Q12,1 22.5,12 Q12,23 1.5,12 Z", WHITE) + circle(12, 12, 5, RED) + circle(12, 12, 2, OUT) + \
        circle(13.5, 10.5, 1, WHITE, "none")


@icon(2519)  # the one-click panel: a pointer clicking on a panel
def one_click():
    return box(2, 2, 17, 15, LIGHT) + fill(3, 3, 14, 3, BLUE) + \
        poly([(11.5, 8.5), (11.5, 21.5), (14.5, 18.5), (17, 23), (19.5, 21.5), (17, 17.5), (21.5, 17.5)], WHITE)


@icon(3196)  # a sparkle effect
def sparkle():
    return star(10, 11, 9, YELLOW, 4) + star(19, 5, 4, WHITE, 4) + star(18, 19, 3, WHITE, 4)


@icon(2721)  # a palette
def palette():
    return path("M12,2.5 C18,2.5 21.5,6.5 21.5,11 C21.5,15 18,15 16,14.5 C13,14 13,17 14,19 C15,21 13,21.5 12,21.5 "
                "C6,21.5 2.5,17 2.5,12 C2.5,6.5 6.5,2.5 12,2.5 Z", YELLOW) + \
        circle(7, 10, 1.8, RED) + circle(11, 6.5, 1.8, GREEN) + circle(16, 8, 1.8, BLUE) + circle(8, 15.5, 1.8, WHITE)


@icon(3396, 3426)  # calendar; also the one-click panel's
def calendar():
    cells = "".join(fill(5 + 3.5 * (i % 4), 10 + 3 * (i // 4), 2, 2, GREY if i != 6 else RED) for i in range(12))
    return box(2, 4, 21, 21, WHITE) + fill(3, 5, 18, 4, RED) + fill(6, 2, 2, 5, OUT) + fill(15, 2, 2, 5, OUT) + cells


@icon(3433, 3428)  # photo frame; also the one-click panel's
def photo_frame():
    return box(1, 1, 22, 22, BROWN) + picture(5, 5, 18, 18)


@icon(4120)  # a framed picture layer
def frame_layer():
    return box(2, 2, 21, 21, WHITE, OUT, "2,2") + picture(5, 6, 18, 17)


@icon(4656)  # hatch pattern
def hatch():
    # Diagonals x + y = c cut to the inside of the box, 3..21 both ways.
    lo, hi = 3, 21
    strokes = "".join(line([(max(lo, c - hi), min(hi, c - lo)), (min(hi, c - lo), max(lo, c - hi))], BLUE, 1.5)
                      for c in range(lo + lo + 2, hi + hi - 1, 4))
    return box(2, 2, 21, 21, WHITE) + strokes + box(2, 2, 21, 21, "none")


def frame_rings(colours):
    # Concentric one-pixel rings from the outside in, around a small picture.
    rings = "".join(rect(2.5 + i, 2.5 + i, 18 - 2 * i, 18 - 2 * i, "none", c) for i, c in enumerate(colours))
    return rings + picture(8, 8, 15, 15)


@icon(3408)  # frame style 0: darkest at the outer edge, lighter inwards
def frame_style0():
    return frame_rings([OUT, GROUND_DARK, GREY, LIGHT]) + box(1, 1, 22, 22, "none")


@icon(3415)  # frame style 1: lit from the top left, shaded at the bottom right
def frame_style1():
    lit = poly([(1.5, 1.5), (21.5, 1.5), (17.5, 5.5), (5.5, 5.5), (5.5, 17.5), (1.5, 21.5)], LIGHT)
    shaded = poly([(21.5, 1.5), (21.5, 21.5), (1.5, 21.5), (5.5, 17.5), (17.5, 17.5), (17.5, 5.5)], GROUND_DARK)
    return lit + shaded + picture(8, 8, 15, 15)


@icon(3418)  # frame style 2: stripes of the main and secondary colours
def frame_style2():
    return frame_rings([BLUE, YELLOW, BLUE, YELLOW]) + box(1, 1, 22, 22, "none")


@icon(3424)  # frame style 3: bright in the middle of each side, dark at the corners
def frame_style3():
    sides = (line([(8, 3.5), (15, 3.5)], WHITE, 3) + line([(8, 19.5), (15, 19.5)], WHITE, 3) +
             line([(3.5, 8), (3.5, 15)], WHITE, 3) + line([(19.5, 8), (19.5, 15)], WHITE, 3))
    return box(1, 1, 22, 22, GROUND_DARK) + sides + box(5, 5, 18, 18, "none") + picture(8, 8, 15, 15)


def hatch_lines(strokes):
    return box(2, 2, 21, 21, WHITE) + "".join(line(s, BLUE, 1.5) for s in strokes) + box(2, 2, 21, 21, "none")


@icon(4652)  # hatch: vertical lines
def hatch_vertical():
    return hatch_lines([[(x, 3), (x, 21)] for x in range(5, 21, 4)])


@icon(4653)  # hatch: horizontal lines
def hatch_horizontal():
    return hatch_lines([[(3, y), (21, y)] for y in range(5, 21, 4)])


def diagonal_strokes(rising):
    # Lines x + y = c (falling) or x - y = c (rising) cut to the inside of the box, 3..21.
    lo, hi = 3, 21
    strokes = []
    for c in range(lo + lo + 2, hi + hi - 1, 4):
        a, b = (max(lo, c - hi), min(hi, c - lo)), (min(hi, c - lo), max(lo, c - hi))
        strokes.append([(a[0], hi + lo - a[1]), (b[0], hi + lo - b[1])] if rising else [a, b])
    return strokes


@icon(4654)  # hatch: diagonals rising to the right
def hatch_diagonal():
    return hatch_lines(diagonal_strokes(True))


@icon(4655)  # hatch: diagonals falling to the right
def hatch_anti_diagonal():
    return hatch_lines(diagonal_strokes(False))


@icon(4669)  # balloon
def balloon():
    return path("M12,2.5 C18,2.5 21.5,5.5 21.5,10 C21.5,14.5 18,17.5 12,17.5 L10,17.5 L4,22 L6,16 "
                "C3.5,14.5 2.5,12.5 2.5,10 C2.5,5.5 6,2.5 12,2.5 Z", WHITE) + \
        line([(7, 8.5), (17, 8.5)], GREY) + line([(7, 11.5), (14, 11.5)], GREY)


@icon(4657)  # about
def about():
    return circle(12, 12, 9.5, BLUE) + fill(11, 10, 2, 7, WHITE) + fill(11, 6, 2, 2, WHITE)


@icon(2553)  # exit: leave by the door
def app_exit():
    return box(3, 2, 13, 21, BROWN) + circle(11, 12, 1, YELLOW, "none") + arrow(10, 12, 22, 12, RED, 5)


@icon(4706)  # image show: a film strip
def image_show():
    holes = "".join(fill(x, 4, 2, 2, WHITE) + fill(x, 18, 2, 2, WHITE) for x in range(3, 21, 4))
    return box(1, 2, 22, 21, OUT) + holes + fill(3, 8, 8, 8, PALEBLUE) + fill(13, 8, 8, 8, YELLOW)


@icon(4665, size=(48, 48))  # a folder among the thumbnails
def big_folder():
    return group([folder()], 1, 2, 2.0)


def speech_balloon(tail=OUT):
    body = path("M16,3.5 C24,3.5 29.5,7.5 29.5,13 C29.5,18.5 24,22.5 16,22.5 "
                "C8,22.5 2.5,18.5 2.5,13 C2.5,7.5 8,3.5 16,3.5 Z", WHITE, OUT, 1.5)
    return body + path("M10,21 L6,29.5 L15,22.4", WHITE if tail == OUT else "#f6d0cb", tail,
                       2 if tail != OUT else 1.5)


@icon(4672, size=(32, 32))  # the balloon edit dialog's text choice: lines of text in a balloon
def balloon_text():
    lines = "".join(line([(9, y), (23 if y < 16 else 18, y)], OUT, 1.5) for y in (9.5, 13, 16.5))
    return speech_balloon() + lines


@icon(4671, size=(32, 32))  # the balloon edit dialog's tail choice: the tail marked in red
def balloon_tail():
    return speech_balloon(RED) + circle(6, 29, 2.2, RED, RED)


def brush_preset(radius):
    return lambda: circle(12, 12, radius, OUT, OUT, 0.5)


# The brush window's width presets 1, 3, 5, 7, 9 and 11: dots of growing size, small enough
# for the window's low buttons.
for _number, _radius in ((4818, 0.75), (4813, 1.5), (4821, 2.5), (4823, 3.5), (4824, 4.5), (4826, 5.5)):
    icon(_number)(brush_preset(_radius))


@icon(4639)  # preview: an eye over the picture
def preview_eye():
    return picture() + path("M3,12 C7,6 17,6 21,12 C17,18 7,18 3,12 Z", WHITE, OUT, 1) + \
        circle(12, 12, 3, BLUE, OUT)


@icon(4636)  # stroke the path: a pen along a curve
def stroke_path():
    return path("M3,19 C6,8 12,20 16,10", "none", BLUE, 2) + handles([(3, 19), (16, 10)], 2) + \
        poly([(16, 9), (20, 3), (22, 5), (17, 11)], YELLOW, OUT)


@icon(4710)  # the movie player's first picture: a film reel
def film_reel():
    spokes = "".join(circle(12 + 5 * math.cos(a * math.pi / 3), 11 + 5 * math.sin(a * math.pi / 3),
                            1.8, WHITE, OUT) for a in range(6))
    return circle(12, 11, 9.5, GREY, OUT) + spokes + circle(12, 11, 1.5, OUT, OUT) + \
        line([(12, 20.5), (23, 20.5)], OUT, 1.5)


@icon(4712)  # the movie player's second picture: a loudspeaker with its sound
def loudspeaker():
    cone = poly([(3.5, 9.5), (7.5, 9.5), (12.5, 4.5), (12.5, 19.5), (7.5, 14.5), (3.5, 14.5)], BLUE, OUT)
    waves = path("M15.5,8.5 C17,10 17,14 15.5,15.5", "none", OUT, 1.2) + \
        path("M18,6 C21,9 21,15 18,18", "none", OUT, 1.2)
    return cone + waves


PRESSED = {4122: 2543, 4132: 2567, 4641: 4640, 4131: 2545, 3439: 2546, 3407: 2573, 4137: 3389,
           4128: 2562, 2559: 2558, 4123: 2556, 4124: 2554, 4125: 2551, 3425: 2550, 4126: 2564,
           4130: 2547, 4659: 4658, 4140: 4139, 4146: 4144, 4147: 4142, 4148: 4141, 4145: 4143}


def pressed_ground():
    return fill(0, 0, 24, 24, GROUND) + fill(0, 0, 24, 1, GROUND_DARK) + fill(0, 0, 1, 24, GROUND_DARK) + \
        fill(0, 23, 24, 1, WHITE) + fill(23, 0, 1, 24, WHITE)


# The colour-range panel's pick buttons show their mode pushed in.
PRESSED.update({4167: 3342, 4168: 3346})


# ---- the history strip 2143: 25 cells of 25 x 23 ----

def small_layer(extra=""):
    return poly([(7.5, 12.5), (22.5, 12.5), (17.5, 19.5), (2.5, 19.5)], PALEBLUE) + extra


HISTORY = [
    small_layer(arrow(12, 2, 12, 14, RED, 4)),                                          # 0 into a layer
    fill(9, 12, 14, 8, GREY) + poly([(6.5, 9.5), (21.5, 9.5), (16.5, 16.5), (1.5, 16.5)], PALEBLUE) +
    group([brush()], 10, -1, 0.55),                                                     # 1 shadow
    "".join(poly([(7.5, y + .5), (22.5, y + .5), (17.5, y + 6.5), (2.5, y + 6.5)], c)
            for y, c in [(14, BLUE), (9, PALEBLUE), (4, LIGHT)]),                        # 2 stacked
    small_layer(group([scissors()], 6, 0, 0.55)),                                       # 3 scissors
    small_layer(plus(12.5, 6, 4)),                                                      # 4 plus
    box(2, 6, 14, 19, "none", OUT, "2,1") + box(2, 10, 18, 19, PALEBLUE) + arrow(15, 9, 22, 2, OUT, 3),  # 5
    small_layer(poly([(11.5, 2.5), (11.5, 13.5), (14.5, 11.5), (16.5, 15.5), (18.5, 14.5), (16.5, 10.5),
                      (19.5, 10.5)], WHITE)),                                           # 6 hand
    fill(3, 12, 4, 9, RED) + fill(8, 6, 4, 15, GREEN) + fill(13, 9, 4, 12, BLUE) + fill(18, 3, 4, 18, YELLOW) +
    line([(2, 21.5), (23, 21.5)]),                                                      # 7 histogram
    circle(12.5, 11.5, 8.5, "none", BLUE, 2),                                           # 8 circle
    poly([(2.5, 3.5), (12.5, 11.5), (2.5, 19.5)], BLUE) + poly([(22.5, 3.5), (12.5, 11.5), (22.5, 19.5)], PALEBLUE),  # 9
    poly([(12.5, 1.5), (22.5, 11.5), (12.5, 21.5), (2.5, 11.5)], "none", OUT, width=1.5),  # 10 diamond
    line([(3, 19), (22, 4)], OUT, 2),                                                   # 11 line
    line([(4, 20), (19, 5)], OUT, 4) + line([(5, 19), (18, 6)], YELLOW, 2) + poly([(2, 22), (3, 18), (6, 21)], OUT),  # 12
    group([brush()], 1, 0, 0.95),                                                       # 13 brush
    group([spray()], 1, 0, 0.95),                                                       # 14 spray
    group([bucket()], 1, 0, 0.95),                                                      # 15 bucket
    drop(12.5, 1, 21),                                                                  # 16 drop
    group([eraser()], 1, 0, 0.95),                                                      # 17 eraser
    group([letter_a(0, 0, 1.0)], 2, 3) + group([letter_a(0, 0, 0.6, OUT)], 15, 10),     # 18 text
    box(4, 3, 20, 19, WHITE),                                                           # 19 empty square
    group([clipboard()], 1, 0, 0.95),                                                   # 20 clipboard
    group([scissors()], 1, 0, 0.95),                                                    # 21 scissors
    path("M6,21 L6,10 Q6,8 8,8 Q9.5,8 9.5,10 L9.5,4 Q9.5,2 11.2,2 Q13,2 13,4 L13,9 Q13,7 14.7,7 Q16.5,7 16.5,9 "
         "L16.5,10 Q16.5,8.5 18,8.5 Q19.5,8.5 19.5,10 L19.5,16 Q19.5,21 15,21 Z", "#f3cfa4"),  # 22 hand
    path("M5,15 C3,7 11,2 17,6", "none", BLUE, 2.5) + arrow_head(21, 9, 40, 6, BLUE) +
    path("M20,8 C22,16 14,21 8,17", "none", BLUE, 2.5) + arrow_head(4, 14, 220, 6, BLUE),  # 23 turning
    circle(12.5, 11.5, 7.5, "none", OUT, 4) + circle(12.5, 11.5, 7.5, "none", YELLOW, 2),  # 24 ring
]


# ---- cursors, 32 x 32, a dark line on a white rim; (picture, hot x, hot y) ----

def rimmed(d, fill_colour="none"):
    return path(d, "none", WHITE, 3) + path(d, fill_colour, OUT, 1)


CURSORS = {
    1110: (rimmed("M2.5,2.5 L2.5,22.5 L7.5,17.5 L12.5,27.5 L16.5,25.5 L11.5,15.5 L18.5,15.5 Z", WHITE) +
           circle(25, 25, 3.5, YELLOW), 2, 2),
    1404: (rimmed("M12.5,5.5 L20.5,5.5 M16.5,5.5 L16.5,26.5 M12.5,26.5 L20.5,26.5 M23.5,9.5 L29.5,9.5 "
                  "M26.5,9.5 L26.5,15.5"), 16, 16),
    2049: (rimmed("M16.5,3.5 L16.5,12.5 M16.5,20.5 L16.5,29.5 M3.5,16.5 L12.5,16.5 M20.5,16.5 L29.5,16.5") +
           rect(13.5, 13.5, 6, 6, WHITE, OUT), 16, 16),
    2052: (rimmed("M16.5,3.5 L16.5,29.5 M3.5,16.5 L29.5,16.5 M12.5,7.5 L16.5,3.5 L20.5,7.5 "
                  "M12.5,25.5 L16.5,29.5 L20.5,25.5 M7.5,12.5 L3.5,16.5 L7.5,20.5 M25.5,12.5 L29.5,16.5 L25.5,20.5"),
           16, 16),
    3353: (rimmed("M2.5,29.5 L2.5,26.5 L14.5,14.5 L17.5,17.5 L5.5,29.5 Z", WHITE) +
           rimmed("M13,12 L20,19") + rimmed("M17,13 L22,8 C24,6 27,6 27,9 C27,11 26,11 24,13 L19,15 Z", OUT), 2, 29),
    3461: (rimmed("M16.5,8.5 A8,8 0 1 1 16.49,8.5 Z M16.5,1.5 L16.5,8.5 M16.5,24.5 L16.5,31 "
                  "M1.5,16.5 L8.5,16.5 M24.5,16.5 L31,16.5") + circle(16.5, 16.5, 1.5, OUT, WHITE), 16, 16),
    4012: (rimmed("M19,19 L29,29") + path("M12.5,4.5 A8,8 0 1 1 12.49,4.5 Z", "none", WHITE, 3) +
           circle(12.5, 12.5, 8, PALEBLUE) + line([(8.5, 12.5), (16.5, 12.5)]) + line([(12.5, 8.5), (12.5, 16.5)]),
           12, 12),
    4153: (rimmed("M3.5,21.5 L15.5,9.5 L23.5,17.5 L11.5,29.5 Z", WHITE) +
           rimmed("M15.5,9.5 L21.5,3.5 L29.5,11.5 L23.5,17.5 Z", RED), 7, 25),
    4600: (rimmed("M6.5,6.5 L25.5,25.5 M6.5,13.5 L6.5,6.5 L13.5,6.5 M18.5,25.5 L25.5,25.5 L25.5,18.5"), 16, 16),
    # The movie maker's wait cursors, shown in turn while a movie is made: an hourglass
    # with its sand above, then below, over a strip of film.
    4730: (rect(4.5, 3.5, 24, 26, OUT, WHITE, width=1.5) +
           "".join(rect(6, 5 + 4.5 * i, 2, 2.5, WHITE, "none") + rect(25, 5 + 4.5 * i, 2, 2.5, WHITE, "none")
                   for i in range(6)) +
           poly([(10.5, 6.5), (22.5, 6.5), (16.5, 16), (22.5, 25.5), (10.5, 25.5), (16.5, 16)], WHITE, OUT) +
           poly([(12, 8), (21, 8), (16.5, 14.5)], YELLOW, "none") + line([(16.5, 16), (16.5, 24)], YELLOW, 1.5),
           16, 16),
    4731: (rect(4.5, 3.5, 24, 26, OUT, WHITE, width=1.5) +
           "".join(rect(6, 7 + 4.5 * i, 2, 2.5, WHITE, "none") + rect(25, 7 + 4.5 * i, 2, 2.5, WHITE, "none")
                   for i in range(5)) +
           poly([(10.5, 6.5), (22.5, 6.5), (16.5, 16), (22.5, 25.5), (10.5, 25.5), (16.5, 16)], WHITE, OUT) +
           poly([(12, 24), (21, 24), (16.5, 18)], YELLOW, "none"),
           16, 16),
    4668: (rimmed("M16,3.5 C23,3.5 28.5,7 28.5,12 C28.5,17 23,20.5 16,20.5 L14,20.5 L3.5,28.5 L8,18.5 "
                  "C5,17 3.5,14.5 3.5,12 C3.5,7 9,3.5 16,3.5 Z", WHITE), 3, 28),
}


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">{body}</svg>\n')


def write(folder, number, text):
    with open(os.path.join(folder, f"{number}.svg"), "w", encoding="utf-8") as f:
        f.write(text)


def main():
    res = sys.argv[1] if len(sys.argv) > 1 else "res"
    icons = os.path.join(res, "icons")
    cursors = os.path.join(res, "cursors")
    os.makedirs(icons, exist_ok=True)
    os.makedirs(cursors, exist_ok=True)
    for number, (draw, (w, h)) in ICONS.items():
        write(icons, number, svg(w, h, draw()))
    for number, normal in PRESSED.items():
        write(icons, number, svg(24, 24, pressed_ground() + ICONS[normal][0]()))
    cells = "".join(group([cell], 25 * i, 0) for i, cell in enumerate(HISTORY))
    write(icons, 2143, svg(25 * len(HISTORY), 23, cells))
    with open(os.path.join(cursors, "hotspots.txt"), "w", encoding="utf-8") as table:
        table.write("# cursor number, hot spot x, hot spot y (pixels from the top left of 32 x 32)\n")
        for number, (body, x, y) in sorted(CURSORS.items()):
            write(cursors, number, svg(32, 32, body))
            table.write(f"{number} {x} {y}\n")


if __name__ == "__main__":
    main()
