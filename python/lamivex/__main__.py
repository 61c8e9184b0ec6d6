"""python -m lamivex info FILE.psd: the size of a document and a table of its layers."""
import argparse
import sys

import lamivex


def info(path):
    with lamivex.open(path) as doc:
        layers = doc.layers
        print(f"File:   {path}")
        print(f"Size:   {doc.size[0]} x {doc.size[1]} pixels")
        print(f"Layers: {len(layers)}")
        if not layers:
            return
        print(f"\n{'Index':>5} {'Left':>7} {'Top':>7} {'Right':>7} {'Bottom':>7}  {'Visible':<7} {'Opacity':>7}  "
              f"{'Blend':<5} {'Clip':>4} {'Flags':>5}  {'Mask':<4} {'Group':>5}  Name")
        for layer in layers:
            b = layer.bounds
            print(f"{layer.index:5d} {b.left:7d} {b.top:7d} {b.right:7d} {b.bottom:7d}  "
                  f"{'yes' if layer.visible else 'no':<7} {layer.opacity:7d}  {layer.blend_key:<5} "
                  f"{layer.clipping:4d}  0x{layer.flags:02x}  {'yes' if layer.mask_enabled else 'no':<4} "
                  f"{layer.group_id:5d}  {layer.name}")


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python -m lamivex", description="Describe PSD documents with Lamivex.")
    commands = parser.add_subparsers(dest="command", required=True)
    info_command = commands.add_parser("info", help="print the size and the layers of a document")
    info_command.add_argument("file", help="the PSD document")
    args = parser.parse_args(argv)
    try:
        info(args.file)
    except lamivex.LamivexError as error:
        print(error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
