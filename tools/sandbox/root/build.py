"""The sandbox's stand-in for the game's build script: the launcher runs it after taking the native
libraries out of a chosen APK. It checks that they are there and says what a real rebuild would do."""
import os
import sys
import time

root = os.path.dirname(os.path.abspath(__file__))
library = os.path.join(root, "apk_lib", "libapp.so")
if not os.path.isfile(library):
    print(f"build.py (sandbox): {library} is missing: the APK held no arm64 libapp.so", file=sys.stderr)
    sys.exit(1)
print(f"build.py (sandbox): would recompile the game from {library} ({os.path.getsize(library)} bytes)")
time.sleep(2)  # long enough to see the rebuild phase in the window
print("build.py (sandbox): done")
