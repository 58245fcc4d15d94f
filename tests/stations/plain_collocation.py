"""The merge of the collocation written plainly in pandas, step by step as
the station layer describes it: chained outer merges on site_id and time,
repeated columns folded back into the first, stations without any value
dropped, rows sorted by site and time. The tests and the benchmark hold the
one-pass merge against it."""

import pandas as pd


def plain_merge(frames, variable):
    """The collocated table of prepared frames (value columns named, time
    parsed) and the number of stations left."""
    merged = frames[0].copy()
    merged["time"] = pd.to_datetime(merged["time"], errors="coerce")
    for n, frame in enumerate(frames[1:], start=1):
        frame = frame.copy()
        frame["time"] = pd.to_datetime(frame["time"], errors="coerce")
        merged = merged.merge(frame, on=["site_id", "time"], how="outer",
                              suffixes=("", f"_dup{n}"))
        for column in frame.columns:
            if column in ("site_id", "time"):
                continue
            duplicate = f"{column}_dup{n}"
            if duplicate in merged.columns:
                merged[column] = merged[column].fillna(merged[duplicate])
                merged = merged.drop(columns=duplicate)
    merged = merged.dropna(subset=["time", "site_id"])
    value_columns = [c for frame in frames for c in frame.columns
                     if c == f"{variable}_obs" or c.startswith(f"{variable}_")]
    value_columns = [c for c in dict.fromkeys(value_columns) if c in merged.columns]
    merged = merged.groupby("site_id").filter(lambda g: g[value_columns].notna().any().any())
    return merged.sort_values(["site_id", "time"]), merged["site_id"].nunique()
