#!/usr/bin/env bash
# Writes mag_L102.txt: a towed magnetometer sampled every half second along the GPS track of
# gps_L102.log (2014-12-31 03:07:19 to 03:07:43 UTC), over a buried source that adds a 25 nT bump
# centred at 03:07:31 to a 48 120 nT background with a slow drift and a little noise.
set -euo pipefail
cd "$(dirname "$0")"
awk 'BEGIN {
  srand(102);
  for (i = 0; i < 50; ++i) {
    s = 19 + 0.5 * i;
    bump = 25 * exp(-((s - 31) / 3) ^ 2);
    noise = (rand() - 0.5) * 0.2;
    printf "2014-12-31 03:07:%06.3f %.2f\n", s, 48120 + 0.05 * i + bump + noise;
  }
}' > mag_L102.txt
