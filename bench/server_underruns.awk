# PulseAudio's debug log, written with times (PULSE_LOG_TIME=1) and without
# its rate limit (PULSE_LOG_NO_RATE_LIMIT=1), sorted into what the underrun
# bench reports. Prints one line:
#   STREAMS UNDERRUNS AT_START AT_DROP ELSEWHERE
# STREAMS   playback streams the server created: each restart's
#           snd_pcm_prepare makes the ALSA plugin connect a new one
# UNDERRUNS "Actual/Implicit underrun of" lines: a playing stream ran dry
# AT_START, AT_DROP, ELSEWHERE
#           "end of underrun" lines. The server logs one for every write
#           that reaches a stream it has not yet played from but could, so a
#           new stream logs one per write from its prebuffer's filling to its
#           first render, however whole the burst. AT_START: within
#           START_S of a stream's creation and before any underrun of it;
#           AT_DROP: within DROP_S before the server corks a stream
#           (snd_pcm_drop); ELSEWHERE: the rest, the ends of underruns
#           while a burst plays.
#   awk -f server_underruns.awk LOG
BEGIN {
  START_S = 0.1
  DROP_S = 0.01
}
# Lines begin "(   6.687|   0.000) D: [thread] file.c: text"; two threads
# writing at once can join two lines into one, so each test looks for its
# text anywhere in the line.
match($0, /^\( *[0-9.]+\|/) {
  t = substr($0, RSTART + 1, RLENGTH - 2) + 0
  if (index($0, "Created input ")) { created[++ncreated] = t }
  if (index($0, "Requesting rewind due to corking")) { corked[++ncorked] = t }
  if (index($0, "Requesting rewind due to end of underrun")) { ends[++nends] = t }
  if ($0 ~ /(Actual|Implicit) underrun of /) { underran[++underruns] = t }
}
END {
  c = 0
  k = 1
  u = 0
  for (i = 1; i <= nends; i++) {
    t = ends[i]
    while (c < ncreated && created[c + 1] <= t) c++
    while (k <= ncorked && corked[k] < t) k++
    while (u < underruns && underran[u + 1] <= t) u++
    fresh = c > 0 && (u == 0 || underran[u] < created[c])
    if (fresh && t - created[c] <= START_S) at_start++
    else if (k <= ncorked && corked[k] - t <= DROP_S) at_drop++
    else elsewhere++
  }
  printf "%d %d %d %d %d\n", ncreated, underruns + 0, at_start, at_drop, elsewhere
}
