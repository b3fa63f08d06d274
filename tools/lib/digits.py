"""Each language's own digits, where its readers use them: the numbering system CLDR gives as
its locale's default, through ICU (Debian's python3-icu). Shared by the download page and the
Windows installer, which write versions in them."""

LATIN = "0123456789"


def own_digits(code):
    """The ten digits of language CODE's own numbering system, the default CLDR gives its locale
    (through ICU): Persian ۰۱۲…, Bengali ০১২…, and Latin ones where that is latn."""
    import icu
    form = icu.NumberFormat.createInstance(icu.Locale(code))
    digits = "".join(form.format(digit) for digit in range(10))
    if len(digits) != 10:
        raise ValueError("ICU gives %s no ten digits: %r" % (code, digits))
    return digits


def in_digits(text, digits):
    """TEXT with its Latin digits written in DIGITS."""
    return text.translate(str.maketrans(LATIN, digits))
