#!/usr/bin/env python3
"""Draws the pictures of the shipped looks and derives the dark skin from the default one.

Run from this folder after changing a palette, a picture or default.xml:

    python3 make_look.py

It writes default/*.svg, dark/*.svg and splash/*.svg (the picture sources, one set per
palette) and default.xml and dark.xml: look.xml.in with the palette's colours ("@role@"),
its picture folder ("@look@") and the pieces that repeat filled in.
The build turns every SVG into a 16-bit picture with its mask at design density and
into the "@2x" and "@4x" variants that are drawn pixel for pixel at scale shift 1 and 2.
"""
from pathlib import Path

HERE = Path(__file__).resolve().parent

# Roles of the palette: look.xml.in names every colour by its role.
PALETTES = {
    "default": {
        "background": "#F4F6F9",
        "surface": "#FFFFFF",
        "primary": "#1F6FEB",
        "primary_pressed": "#1758BE",
        "on_primary": "#FFFFFF",
        "border": "#D6DDE6",
        "divider": "#E3E8EE",
        "text": "#1B1F24",
        "secondary": "#5B6673",
        "danger": "#D1242F",
        "pressed": "#E3ECFB",
        "selected": "#EEF3FD",
        "field": "#EEF1F5",
        "pill": "#E3E8EE",
        "disabled": "#A3ADB8",
        "outgoing": "#D3E3FD",
        "link": "#1558C4",
    },
    "dark": {
        "background": "#0F141A",
        "surface": "#18202A",
        "primary": "#4C8DFF",
        "primary_pressed": "#3A72D6",
        "on_primary": "#0B1220",
        "border": "#2C3846",
        "divider": "#243040",
        "text": "#E6EDF3",
        "secondary": "#9AA7B4",
        "danger": "#FF6B6B",
        "pressed": "#22324A",
        "selected": "#1C2838",
        "field": "#222C38",
        "pill": "#222C38",
        "disabled": "#5C6874",
        "outgoing": "#1D3557",
        "link": "#8AB4FF",
    },
}


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n{body}\n</svg>\n')


def rounded(width, height, radius, fill, stroke=None):
    """A rounded box filling the picture; a 1 px rim inside its edge when stroke is given."""
    if stroke is None:
        return f'<rect x="0" y="0" width="{width}" height="{height}" rx="{radius}" fill="{fill}"/>'
    return (f'<rect x="0" y="0" width="{width}" height="{height}" rx="{radius}" fill="{stroke}"/>'
            f'<rect x="1" y="1" width="{width - 2}" height="{height - 2}" rx="{radius - 1}" fill="{fill}"/>')


def corners_path(x, y, w, h, radii):
    """A box path with its own radius at each corner: top left, top right, bottom right, bottom left."""
    tl, tr, br, bl = radii
    return (f"M{x + tl} {y} H{x + w - tr} A{tr} {tr} 0 0 1 {x + w} {y + tr} V{y + h - br} "
            f"A{br} {br} 0 0 1 {x + w - br} {y + h} H{x + bl} A{bl} {bl} 0 0 1 {x} {y + h - bl} "
            f"V{y + tl} A{tl} {tl} 0 0 1 {x + tl} {y} Z")


def bubble(fill, stroke, radii):
    """A message bubble: rounded, with one sharper corner on the sender's side."""
    inner = tuple(max(r - 1, 0.5) for r in radii)
    body = f'<path d="{corners_path(0, 0, 24, 24, radii)}" fill="{stroke or fill}"/>'
    if stroke:
        body += f'<path d="{corners_path(1, 1, 22, 22, inner)}" fill="{fill}"/>'
    return svg(24, 24, body)


def stroke_path(d, colour, width=2):
    return (f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{width}" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')


def pictures(p):
    """Every picture of a look: name -> SVG text. Sizes are design pixels."""
    out = {}
    # Stretchable boxes (the skin gives head, band and tail).
    out["bubble_in"] = bubble(p["surface"], p["border"], (8, 8, 8, 2))
    # One body colour serves both bubbles, so the sent one is a tint of the primary
    # colour that the text reads on; a draft or a waiting message is paler still.
    out["bubble_out"] = bubble(p["outgoing"], None, (8, 8, 2, 8))
    out["bubble_draft"] = bubble(p["selected"], p["outgoing"], (8, 8, 2, 8))
    out["card"] = svg(24, 24, rounded(24, 24, 8, p["surface"], p["border"]))
    out["card_pressed"] = svg(24, 24, rounded(24, 24, 8, p["pressed"], p["border"]))
    out["sheet"] = svg(24, 24, f'<rect x="0" y="0" width="24" height="32" rx="10" fill="{p["border"]}"/>'
                               f'<rect x="1" y="1" width="22" height="32" rx="9" fill="{p["surface"]}"/>')
    out["field"] = svg(16, 16, rounded(16, 16, 6, p["field"]))
    out["pill"] = svg(16, 16, rounded(16, 16, 8, p["pill"]))
    out["badge"] = svg(16, 16, rounded(16, 16, 8, p["primary"]))
    # The conversation's scroll indicator: a slim capsule that stretches along its band.
    out["thumb"] = svg(4, 12, rounded(4, 12, 2, p["disabled"]))
    out["button"] = svg(16, 16, rounded(16, 16, 6, p["primary"]))
    out["button_pressed"] = svg(16, 16, rounded(16, 16, 6, p["primary_pressed"]))
    out["button_quiet"] = svg(16, 16, rounded(16, 16, 6, p["pressed"]))
    # The chat list's "icon": the unread dot and the read mark.
    out["dot"] = svg(10, 10, f'<circle cx="5" cy="5" r="4" fill="{p["primary"]}"/>')
    out["read"] = svg(10, 10, stroke_path("M2 5.5 L4.2 7.5 L8 2.8", p["secondary"], 1.5))
    # Icons, 16 x 16, 2 px strokes.
    out["icon_back"] = svg(16, 16, stroke_path("M10 3 L5 8 L10 13", p["primary"]))
    out["icon_new"] = svg(16, 16, stroke_path("M8 3 V13 M3 8 H13", p["primary"]))
    out["icon_menu"] = svg(16, 16, "".join(f'<circle cx="8" cy="{y}" r="1.6" fill="{p["primary"]}"/>' for y in (3.5, 8, 12.5)))
    out["icon_clear"] = svg(16, 16, f'<circle cx="8" cy="8" r="7" fill="{p["disabled"]}"/>' +
                            stroke_path("M5.5 5.5 L10.5 10.5 M10.5 5.5 L5.5 10.5", p["surface"], 1.6))
    out["icon_add"] = svg(16, 16, stroke_path("M8 3 V13 M3 8 H13", p["on_primary"]))
    # The send button: a round primary button with an arrow.
    for name, fill in (("send", p["primary"]), ("send_pressed", p["primary_pressed"]), ("send_disabled", p["disabled"])):
        out[name] = svg(24, 24, f'<circle cx="12" cy="12" r="12" fill="{fill}"/>' +
                        stroke_path("M12 17 V7.5 M7.5 11.5 L12 7 L16.5 11.5", p["on_primary"]))
    # The three round buttons of the main menu's first row.
    glyphs = {
        "help": stroke_path("M9.5 9.5 A2.5 2.5 0 1 1 12 12 V13.5", p["primary"]) +
                f'<circle cx="12" cy="16.8" r="1.2" fill="{p["primary"]}"/>',
        "minimize": stroke_path("M7.5 15.5 H16.5", p["primary"]),
        "exit": stroke_path("M8.5 8.5 L15.5 15.5 M15.5 8.5 L8.5 15.5", p["danger"]),
    }
    for name, glyph in glyphs.items():
        out["round_" + name] = svg(24, 24, f'<circle cx="12" cy="12" r="12" fill="{p["field"]}"/>' + glyph)
        out["round_" + name + "_pressed"] = svg(24, 24, f'<circle cx="12" cy="12" r="12" fill="{p["pressed"]}"/>' +
                                                f'<circle cx="12" cy="12" r="11" fill="none" stroke="{p["primary"]}" stroke-width="1"/>' + glyph)
    # Check boxes of the picker and the menu's check mark.
    out["check_off"] = svg(16, 16, f'<rect x="1.5" y="1.5" width="13" height="13" rx="3.5" fill="none" '
                                   f'stroke="{p["secondary"]}" stroke-width="1.5"/>')
    out["check_on"] = svg(16, 16, f'<rect x="1" y="1" width="14" height="14" rx="4" fill="{p["primary"]}"/>' +
                          stroke_path("M4.5 8.2 L7 10.7 L11.5 5.5", p["on_primary"]))
    out["check_self"] = svg(16, 16, f'<rect x="1" y="1" width="14" height="14" rx="4" fill="{p["pill"]}"/>' +
                            stroke_path("M4.5 8.2 L7 10.7 L11.5 5.5", p["secondary"]))
    out["tick"] = svg(16, 16, stroke_path("M3.5 8.5 L6.5 11.5 L12.5 4.5", p["primary"]))
    # The product's mark: a speech bubble with three dots.
    out["mark"] = svg(48, 48, f'<path d="M10 8 H38 A8 8 0 0 1 46 16 V30 A8 8 0 0 1 38 38 H20 L11 45 V38 H10 '
                              f'A8 8 0 0 1 2 30 V16 A8 8 0 0 1 10 8 Z" fill="{p["primary"]}"/>' +
                      "".join(f'<circle cx="{x}" cy="23" r="3" fill="{p["on_primary"]}"/>' for x in (15, 24, 33)))
    return out


def write_pictures(folder, drawn):
    folder.mkdir(exist_ok=True)
    for old in folder.glob("*.svg"):
        if old.stem not in drawn:
            old.unlink()
    for name, text in drawn.items():
        (folder / f"{name}.svg").write_text(text)


def picture(look, name, size, slice_=None, extra=""):
    """An image element of a picture and its mask; slice_ = "a b c d" points."""
    points = ""
    if slice_:
        a, b, c, d = slice_
        points = f' a="{a}" b="{b}" c="{c}" d="{d}"'
    return (f'<picture name="src" file="{look}/{name}"{points}/>'
            f'<picture name="mask" file="{look}/{name}_mask"{points}/>{extra}')


BOX = ("0,0", "6,6", "10,10", "16,16")


def fragments(look):
    """Pieces of the skin that repeat: the dialogs' card and buttons, the menu's round buttons."""
    def button(id_, text, row, images, color):
        # In a row the buttons share the width; in a column each is one row tall.
        size = '<int name="table_ratio" value="1"/>' if row else '<point name="design_size" x="0" y="32"/>'
        anchor = "" if row else ' anchor_y="MIN_SIDE"'
        return f"""          <node type="button" id="{id_}" text="{text}"{anchor}>
            {size}
            <point name="border_min" x="4" y="0"/>
            <point name="border_max" x="4" y="0"/>
{images}
            <node type="text" id="#text"><font name="font" spec="10 1 0 0 Tahoma"/><color name="color" value="{color}"/><string name="halign" value="CENTER"/><int name="ellipsis" value="1"/></node>
          </node>"""

    def filled(id_, text, row=True):
        images = (f"""            <node type="image" id="#normal">{picture(look, "button", 16, BOX)}</node>
            <node type="image" id="#pressed">{picture(look, "button_pressed", 16, BOX)}</node>""")
        return button(id_, text, row, images, "@on_primary@")

    def quiet(id_, text, row=True):
        images = f"""            <node type="image" id="#pressed">{picture(look, "button_quiet", 16, BOX)}</node>"""
        return button(id_, text, row, images, "@primary@")

    def round_buttons(disabled):
        out = []
        for id_, name in (("Help", "help"), ("Minimize", "minimize"), ("Exit", "exit")):
            alpha = '<int name="alpha" value="128"/>' if disabled else ""
            pressed = "" if disabled else (
                f'\n        <node type="image" id="#pressed" anchor_x="CENTER" anchor_y="CENTER"><point name="design_size" x="24" y="24"/>'
                f'{picture(look, "round_" + name + "_pressed", 24)}</node>')
            out.append(f"""      <node type="button" id="{id_}">
        <int name="table_ratio" value="1"/>
        <node type="image" id="#normal" anchor_x="CENTER" anchor_y="CENTER"><point name="design_size" x="24" y="24"/>{picture(look, "round_" + name, 24, None, alpha)}</node>{pressed}
      </node>""")
        return "\n".join(out)

    return {
        "card_open": f"""    <node type="node" id="card" anchor_y="MIN_SIDE">
      <point name="border_min" x="12" y="36"/>
      <point name="border_max" x="12" y="0"/>
      <string name="visibility_animation" value="pop"/>
      <node type="image">{picture(look, "card", 24, ("0,0", "8,8", "16,16", "24,24"))}</node>
      <node type="vtable" id="content" anchor_y="MIN_SIDE">""",
        "card_close": "      </node>\n    </node>",
        "dialog_texts": """        <node type="text" id="caption" anchor_y="MIN_SIDE">
          <point name="design_size" x="0" y="20"/>
          <point name="border_min" x="16" y="14"/>
          <point name="border_max" x="16" y="0"/>
          <font name="font" spec="12 1 0 0 Tahoma"/>
          <color name="color" value="@text@"/>
          <int name="ellipsis" value="1"/>
        </node>
        <node type="text" id="text" anchor_y="MIN_SIDE">
          <point name="design_size" x="0" y="16"/>
          <point name="border_min" x="16" y="6"/>
          <point name="border_max" x="16" y="0"/>
          <font name="font" spec="10 0 0 0 Tahoma"/>
          <color name="color" value="@text@"/>
          <int name="wrap" value="1"/>
          <int name="grow" value="1"/>
        </node>""",
        "view_button": filled("btnView", "View"),
        "cancel_button": quiet("btnCancel", "Dismiss"),
        "ok_button": filled("btnOk", "OK"),
        "install_button": filled("btnInstall", "Kinlist", False),
        "about_button": quiet("btnAbout", "Kinlist", False),
        "link_cancel_button": quiet("btnCancel", "Cancel", False),
        "buttons": round_buttons(False),
        "buttons_disabled": round_buttons(True),
    }


WHAT = {
    "default": "the light look, calm and touch-first.",
    "dark": "the dark look, the same screens as default on dark surfaces.",
}


def make_skin(look, palette):
    text = (HERE / "look.xml.in").read_text()
    for key, fragment in fragments(look).items():
        text = text.replace(f"@{key}@", fragment)
    text = text.replace("@look@", look).replace("@what@", WHAT[look])
    for role, value in palette.items():
        text = text.replace(f"@{role}@", value)
    if "@" in text.replace("@2x", "").replace("@4x", ""):
        left = text[text.index("@"):][:40]
        raise SystemExit(f"{look}: a placeholder is left: {left}")
    (HERE / f"{look}.xml").write_text(text)


def main():
    for look, palette in PALETTES.items():
        write_pictures(HERE / look, pictures(palette))
        make_skin(look, palette)
    splash = pictures(PALETTES["default"])
    write_pictures(HERE / "splash", {"mark": splash["mark"]})


if __name__ == "__main__":
    main()
