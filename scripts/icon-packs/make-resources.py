#!/usr/bin/env python3
"""Turns the installed icon packs into the configuration app's resources.

Usage: make-resources.py NODE_MODULES OUTPUT_DIR

Writes each pack's icon list ([{"n", "u", "f"?, "t"?}], code points in hex),
copies its fonts under the names the app looks for and keeps each font's
licence beside it.
"""
import json
import shutil
import sys
from pathlib import Path


def write_list(out: Path, name: str, icons: list) -> None:
    (out / f"{name}.json").write_text(json.dumps(icons, separators=(",", ":"), ensure_ascii=False) + "\n",
                                      encoding="utf-8")


def tabler(modules: Path, out: Path) -> None:
    meta = json.loads((modules / "@tabler/icons/icons.json").read_text(encoding="utf-8"))
    icons = []
    for key in sorted(meta):
        styles = meta[key].get("styles", {})
        outline = styles.get("outline", {}).get("unicode")
        if not outline:
            continue  # the regular font has no glyph for a filled-only icon
        icon = {"n": meta[key]["name"], "u": outline}
        filled = styles.get("filled", {}).get("unicode")
        if filled:
            icon["f"] = filled
        icons.append(icon)
    write_list(out, "tabler", icons)
    fonts = modules / "@tabler/icons-webfont/dist/fonts"
    shutil.copyfile(fonts / "tabler-icons.ttf", out / "Tabler-Outlined.ttf")
    shutil.copyfile(fonts / "tabler-icons-filled.ttf", out / "Tabler-Filled.ttf")
    shutil.copyfile(modules / "@tabler/icons-webfont/LICENSE", out / "Tabler-LICENSE.txt")


def phosphor(modules: Path, out: Path) -> None:
    base = modules / "@phosphor-icons/web/src"

    def codes(weight: str) -> dict:
        selection = json.loads((base / weight / "selection.json").read_text(encoding="utf-8"))
        return {i["properties"]["name"]: i["properties"]["code"] for i in selection["icons"]}

    regular = codes("regular")
    fill = codes("fill")
    icons = []
    for name in sorted(regular):
        icon = {"n": name, "u": format(regular[name], "x")}
        if f"{name}-fill" in fill:
            icon["f"] = format(fill[f"{name}-fill"], "x")
        icons.append(icon)
    write_list(out, "phosphor", icons)
    shutil.copyfile(base / "regular/Phosphor.ttf", out / "Phosphor-Regular.ttf")
    shutil.copyfile(base / "fill/Phosphor-Fill.ttf", out / "Phosphor-Fill.ttf")
    shutil.copyfile(modules / "@phosphor-icons/web/LICENSE", out / "Phosphor-LICENSE.txt")


def simple(modules: Path, out: Path) -> None:
    base = modules / "simple-icons-font"
    meta = json.loads((base / "font/simple-icons.json").read_text(encoding="utf-8"))
    icons = [{"n": i["slug"], "u": i["code"], "t": i["title"]} for i in meta]
    write_list(out, "simple-icons", icons)
    shutil.copyfile(base / "font/SimpleIcons.ttf", out / "SimpleIcons.ttf")
    shutil.copyfile(base / "LICENSE.md", out / "SimpleIcons-LICENSE.md")
    shutil.copyfile(base / "DISCLAIMER.md", out / "SimpleIcons-DISCLAIMER.md")


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    modules, out = Path(sys.argv[1]), Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    tabler(modules, out)
    phosphor(modules, out)
    simple(modules, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
