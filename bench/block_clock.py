#!/usr/bin/env python3
# Copies a recorder's stereo float frames from stdin to RAW as they come,
# and logs to LOG the frame count and the monotonic clock at each block.
#   block_clock.py RAW LOG
import sys, time
raw, log = open(sys.argv[1], "wb"), open(sys.argv[2], "w")
frames = 0
while True:
    block = sys.stdin.buffer.read1(65536)
    if not block:
        break
    t = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
    raw.write(block)
    raw.flush()
    frames += len(block) // 8
    log.write(f"{frames} {t}\n")
    log.flush()
