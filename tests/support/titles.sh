# The window's titles as the scripts expect and read them (src/ui/titles.cc
# makes them). Each form is spelt once, in its builder; read_title reads a
# title back through the same builder. The texts are written here on
# purpose, apart from the program's: they are what a user must see.
TITLE_PREFIX='GTK3_Tonmira - '

# tone_title HZ DB RATE: the title that names the tone HZ at -DB dB.
tone_title() { printf '%s%s Hz @ -%s dB | SR %s Hz' "$TITLE_PREFIX" "$1" "$2" "$3"; }

# first_title RATE: the title before any tone.
first_title() {
  printf 'Tonmira — pure-tone audiogram generator by the Tonmira developers | Output SR %s Hz' "$1"
}

# read_title BUILDER TITLE: the numbers that BUILDER put into TITLE, in the
# order of its arguments, or nothing when TITLE is not of its form. The
# builder's text is taken literally; its arguments become the fields.
read_title() {
  local built pattern refs="" n
  built=$("$1" @1@ @2@ @3@)
  for n in 1 2 3; do
    if [[ $built == *"@$n@"* ]]; then refs+="\\$n "; fi
  done
  pattern=$(sed 's/[][\.*^$/]/\\&/g; s/@[0-9]@/\\([0-9]*\\)/g' <<<"$built")
  sed -n "s/^$pattern\$/${refs% }/p" <<<"$2"
}

# title_value FIELD: the frequency (1), attenuation (2) or rate (3) that the
# window's title names; nothing when it names no tone.
title_value() { read_title tone_title "$(window_title)" | cut -d' ' -f"$1"; }

# stopped_title: the title while the output is stopped.
stopped_title() { printf '%saudio output stopped' "$TITLE_PREFIX"; }
