# The data folder of the player's language, for POSIX sh: the installed launcher carries this
# function, and `make run` reads this file, so both choose alike.
#
#   kelvra_language_folder DATA    prints DATA/<code> for the player's language, else DATA
#
# The choices come from the environment in gettext's order: LANGUAGE, a colon-separated list,
# unless the messages locale is C (see below); else the first set of LC_ALL, LC_MESSAGES and
# LANG. Each choice finds its language as po/ALIASES describes, the same way as the Windows
# installer and the web page, through that file's aliases, which kelvra_language_aliases holds
# as its lines: the launchers get them written in beside this function
# (platforms/debian/install.cmake), `make run` reads the file. English is the data folder itself, and
# the one when nothing matches. A code names a folder only when it reads like a language code
# and that folder exists inside DATA, so no value of the environment leads outside the game's
# data.
#
# glibc's gettext ignores LANGUAGE when the messages locale in effect is C: with none of
# LC_ALL, LC_MESSAGES and LANG set, under C or POSIX, and under a C or POSIX with a codeset or
# modifier that glibc has no locale for, which is all of them but C.UTF-8 (C.utf8, C.UTF8 and
# such spellings, with a modifier after them too): that is a locale of its own, under which
# LANGUAGE counts in Debian 12's glibc 2.36 and before. From glibc 2.39 on (Debian 13 and
# later, Fedora 40...), gettext treats C.UTF-8 like C, and LANGUAGE is ignored there too: the
# function asks the system's glibc its version (getconf, part of every glibc). (glibc also
# ignores LANGUAGE under a locale the system has not installed, but the game's languages are
# its own folders, not the system's locales, so here any other locale name lets LANGUAGE
# count.)
kelvra_language_folder() {
    kelvra_data=$1
    # Spelled-out letters: a range such as [a-z] follows the locale's collation.
    kelvra_lower=abcdefghijklmnopqrstuvwxyz
    kelvra_upper=ABCDEFGHIJKLMNOPQRSTUVWXYZ
    kelvra_digits=0123456789
    kelvra_locale=${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}
    case $kelvra_locale in
    C.[Uu][Tt][Ff]8 | C.[Uu][Tt][Ff]-8 | C.[Uu][Tt][Ff]8@* | C.[Uu][Tt][Ff]-8@*)
        kelvra_choices=
        kelvra_language_c_utf8_counts && kelvra_choices=${LANGUAGE:-$kelvra_locale}
        ;;
    "" | C | POSIX | C[.@]* | POSIX[.@]*) kelvra_choices= ;;
    *) kelvra_choices=${LANGUAGE:-$kelvra_locale} ;;
    esac
    # Split by hand, not by IFS: an unquoted value would be expanded as a file pattern too.
    kelvra_choices=$kelvra_choices:
    while [ -n "$kelvra_choices" ]; do
        kelvra_choice=${kelvra_choices%%:*}
        kelvra_choices=${kelvra_choices#*:}
        kelvra_language_choice "$kelvra_choice" && return 0
    done
    printf '%s\n' "$kelvra_data"
}

# Whether this system's gettext lets LANGUAGE count under C.UTF-8: glibc before 2.39 does.
kelvra_language_c_utf8_counts() {
    kelvra_glibc=$(getconf GNU_LIBC_VERSION 2>/dev/null) || return 1
    kelvra_glibc=${kelvra_glibc#glibc }
    kelvra_major=${kelvra_glibc%%.*}
    kelvra_minor=${kelvra_glibc#*.}
    kelvra_minor=${kelvra_minor%%[!$kelvra_digits]*}
    case $kelvra_major$kelvra_minor in
    "" | *[!$kelvra_digits]*) return 1 ;;
    esac
    [ "$kelvra_major" -lt 2 ] || { [ "$kelvra_major" -eq 2 ] && [ "$kelvra_minor" -lt 39 ]; }
}

# One choice: prints its language's folder (DATA itself for English) and succeeds, or fails
# when the game has no language for it.
kelvra_language_choice() {
    kelvra_modifier=
    case $1 in
    *@*) kelvra_modifier=${1#*@} ;;
    esac
    case $kelvra_modifier in
    *[!$kelvra_lower]*) kelvra_modifier= ;;
    esac
    kelvra_tag=${1%%@*}
    kelvra_tag=${kelvra_tag%%.*}
    case $kelvra_tag in
    "" | *[!$kelvra_lower$kelvra_upper${kelvra_digits}_-]* | [_-]* | *[_-] | *[_-][_-]*) return 1 ;;
    esac
    kelvra_language=${kelvra_tag%%[_-]*}
    case $kelvra_language in
    en)
        printf '%s\n' "$kelvra_data"
        return 0
        ;;
    [$kelvra_lower][$kelvra_lower] | [$kelvra_lower][$kelvra_lower][$kelvra_lower]) ;;
    *) return 1 ;;
    esac
    kelvra_script=
    kelvra_region=
    kelvra_rest=${kelvra_tag#"$kelvra_language"}
    while [ -n "$kelvra_rest" ]; do
        kelvra_rest=${kelvra_rest#?}
        kelvra_part=${kelvra_rest%%[_-]*}
        kelvra_rest=${kelvra_rest#"$kelvra_part"}
        case $kelvra_part in
        [$kelvra_upper][$kelvra_lower][$kelvra_lower][$kelvra_lower])
            [ -n "$kelvra_script$kelvra_region" ] || kelvra_script=$kelvra_part ;;
        [$kelvra_upper][$kelvra_upper] | [$kelvra_digits][$kelvra_digits][$kelvra_digits])
            [ -n "$kelvra_region" ] || kelvra_region=$kelvra_part ;;
        esac
    done
    # The codes to try, last first; only letters, digits, "_" and "@" are in them.
    kelvra_codes=$kelvra_language
    [ -z "$kelvra_region" ] || kelvra_codes="${kelvra_language}_$kelvra_region $kelvra_codes"
    [ -z "$kelvra_script" ] || kelvra_codes="${kelvra_language}_$kelvra_script $kelvra_codes"
    if [ -n "$kelvra_modifier" ]; then
        kelvra_codes="$kelvra_language@$kelvra_modifier $kelvra_codes"
        [ -z "$kelvra_region" ] ||
            kelvra_codes="${kelvra_language}_$kelvra_region@$kelvra_modifier $kelvra_codes"
    fi
    kelvra_codes="$kelvra_codes "
    while [ -n "$kelvra_codes" ]; do
        kelvra_code=${kelvra_codes%% *}
        kelvra_codes=${kelvra_codes#* }
        kelvra_language_code "$kelvra_code" && return 0
    done
    return 1
}

# One code: prints its folder and succeeds when it is one of the game's languages, or an alias
# of one.
kelvra_language_code() {
    if kelvra_language_folder_name "$1" && [ -d "$kelvra_data/$1" ]; then
        printf '%s\n' "$kelvra_data/$1"
        return 0
    fi
    # A comment's first word is never a code, so it never matches.
    while IFS=' 	' read -r kelvra_alias kelvra_target kelvra_rest; do
        if [ "$kelvra_alias" = "$1" ] && kelvra_language_folder_name "$kelvra_target" &&
            [ -d "$kelvra_data/$kelvra_target" ]; then
            printf '%s\n' "$kelvra_data/$kelvra_target"
            return 0
        fi
    done <<KELVRA_ALIASES
${kelvra_language_aliases:-}
KELVRA_ALIASES
    return 1
}

# Whether a code reads like a language's folder: ll, lll, ll_CC or lll_CC, each with a
# modifier of lowercase letters or without.
kelvra_language_folder_name() {
    case ${1%%@*} in
    [$kelvra_lower][$kelvra_lower] | [$kelvra_lower][$kelvra_lower][$kelvra_lower] | \
        [$kelvra_lower][$kelvra_lower]_[$kelvra_upper][$kelvra_upper] | \
        [$kelvra_lower][$kelvra_lower][$kelvra_lower]_[$kelvra_upper][$kelvra_upper]) ;;
    *) return 1 ;;
    esac
    case $1 in
    *@*)
        case ${1#*@} in
        "" | *[!$kelvra_lower]*) return 1 ;;
        esac
        ;;
    esac
}
