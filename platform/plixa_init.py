"""plixa: evaluation of atmospheric-composition model experiments against
surface observation networks. The modules live in the package ``plixa.py``."""
