"""The plixa extension modules (built from C++) and the small stand-in
modules of the platform they run on."""
