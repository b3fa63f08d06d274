# The data folder of the player's language, for POSIX sh: the installed launcher carries this
# function, and `make run` reads this file, so both choose alike.
#
#   kelvra_language_folder DATA    prints DATA/<code> for the player's language, else DATA
#
# The language comes from the environment in gettext's order: LANGUAGE, a colon-separated list
# of choices, unless the locale is C or POSIX; else the first set of LC_ALL, LC_MESSAGES and
# LANG. A choice such as pt_BR.UTF-8@euro loses its codeset and modifier, then names pt_BR, then
# pt. English is the data folder itself, and the one when nothing matches. A choice names a
# folder only when it reads like a language code (ll, lll, ll_CC or lll_CC) and that folder
# exists inside DATA, so no value of the environment leads outside the game's data.
kelvra_language_folder() {
    kelvra_data=$1
    kelvra_locale=${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}
    case $kelvra_locale in
    "" | C | POSIX | C.* | POSIX.*) kelvra_choices= ;;
    *) kelvra_choices=${LANGUAGE:-$kelvra_locale} ;;
    esac
    kelvra_lower=abcdefghijklmnopqrstuvwxyz
    kelvra_upper=ABCDEFGHIJKLMNOPQRSTUVWXYZ
    kelvra_saved_ifs=$IFS
    IFS=:
    for kelvra_choice in $kelvra_choices; do
        kelvra_choice=${kelvra_choice%%@*}
        kelvra_choice=${kelvra_choice%%.*}
        for kelvra_code in "$kelvra_choice" "${kelvra_choice%%_*}"; do
            # Spelled-out letters: a range such as [a-z] follows the locale's collation.
            case $kelvra_code in
            en | en_[$kelvra_upper][$kelvra_upper])
                # English first: the player asked for the game as it is.
                IFS=$kelvra_saved_ifs
                printf '%s\n' "$kelvra_data"
                return 0
                ;;
            [$kelvra_lower][$kelvra_lower] | [$kelvra_lower][$kelvra_lower][$kelvra_lower] | \
                [$kelvra_lower][$kelvra_lower]_[$kelvra_upper][$kelvra_upper] | \
                [$kelvra_lower][$kelvra_lower][$kelvra_lower]_[$kelvra_upper][$kelvra_upper])
                if [ -d "$kelvra_data/$kelvra_code" ]; then
                    IFS=$kelvra_saved_ifs
                    printf '%s\n' "$kelvra_data/$kelvra_code"
                    return 0
                fi
                ;;
            esac
        done
    done
    IFS=$kelvra_saved_ifs
    printf '%s\n' "$kelvra_data"
}
