"""Prints the UTF-8 text of each byte 0..255 decoded as Mac OS Roman, as hex, one per line."""
for byte in range(256):
    print(bytes([byte]).decode("mac_roman").encode("utf-8").hex())
