#!/usr/bin/gawk -f
# The conversion of the benchmark written as a plain gawk script: GPS fixes of a receiver log
# (recommended-minimum sentences with a fix and a good checksum, south and west negative)
# interpolated linearly to the times of a magnetometer log, with the positions also in decimal
# degrees, written as the same tab-separated table.
# Usage: gawk -f convert.awk -v out=OUT_TABLE GPS_LOG MAG_LOG
BEGIN {
  base = mktime("1980 02 29 00 00 00", 1)
  for (i = 0; i < 256; ++i) ord[sprintf("%c", i)] = i
  rmc = "\\$GPRMC,([0-9][0-9])([0-9][0-9])([0-9][0-9](\\.[0-9]+)?),A,([0-9]+\\.[0-9]+),([NS]),([0-9]+\\.[0-9]+),([EW]),[^,]*,[^,]*,([0-9][0-9])([0-9][0-9])([0-9][0-9])[^*]*\\*([0-9A-F][0-9A-F])"
  magline = "([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])[ \t\n\r\f\v]+([0-9][0-9]):([0-9][0-9]):([0-9.]+)[ \t\n\r\f\v]+([0-9.]+)"
  n = 0
  j = 0
}

function day_seconds(year, month, day,   key) {
  key = year "-" month "-" day
  if (!(key in days)) days[key] = mktime(sprintf("%04d %02d %02d 00 00 00", year, month, day), 1) - base
  return days[key]
}

function degrees(v,   a, whole) {
  a = v < 0 ? -v : v
  whole = int(a / 100)
  return (v < 0 ? -1 : 1) * (whole + (a - whole * 100) / 60)
}

function time_text(t,   whole, ms) {
  whole = int(t)
  ms = int((t - whole) * 1000 + 0.5)
  if (ms == 1000) { whole += 1; ms = 0 }
  if (whole != last_whole) {
    last_whole = whole
    last_text = strftime("%m/%d/%y %H:%M:%S", base + whole, 1)
  }
  return sprintf("%s.%03d", last_text, ms)
}

FNR == 1 && FILENAME == ARGV[1] {
  name = FILENAME
  sub(/.*\//, "", name)
  match(name, /^gps_(L[0-9]+)/, g)
  line_name = g[1]
}

FILENAME == ARGV[1] {
  if (!match($0, rmc, m)) next
  body = substr($0, m[0, "start"] + 1, m[12, "start"] - m[0, "start"] - 2)
  check = 0
  len = length(body)
  for (i = 1; i <= len; ++i) check = xor(check, ord[substr(body, i, 1)])
  if (check != strtonum("0x" m[12])) next
  year = m[11] + 0
  year += year <= 80 ? 2000 : 1900
  times[n] = day_seconds(year, m[10] + 0, m[9] + 0) + m[1] * 3600 + m[2] * 60 + m[3]
  lats[n] = m[6] == "S" ? -m[5] : m[5] + 0
  lons[n] = m[8] == "W" ? -m[7] : m[7] + 0
  ++n
  next
}

FNR == 1 {
  printf "lat\tlatdeg\tlinename\tlon\tlondeg\tmag\tdate time\n" > out
}

{
  if (!match($0, magline, m)) next
  t = day_seconds(m[1] + 0, m[2] + 0, m[3] + 0) + m[4] * 3600 + m[5] * 60 + m[6]
  while (j + 1 < n && times[j + 1] <= t) ++j
  if (times[j] == t || j + 1 == n) {
    lat = lats[j]
    lon = lons[j]
  } else {
    offset = t - times[j]
    width = times[j + 1] - times[j]
    lat = lats[j] + (lats[j + 1] - lats[j]) * offset / width
    lon = lons[j] + (lons[j + 1] - lons[j]) * offset / width
  }
  printf "%.6f\t%.7f\t%s\t%.6f\t%.7f\t%.2f\t %s\n", lat, degrees(lat), line_name, lon, degrees(lon), m[7], time_text(t) > out
}
