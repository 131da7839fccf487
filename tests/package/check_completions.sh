# The shell completions of the unpacked packages in $root: bash by calling the completion functions
# as bash would, fish by asking fish for its candidates, zsh by typing in a pseudo-terminal; and every option the
# programs' --help names is offered by each of them. Sourced by check_package.sh (fail, skip, have,
# $root, $work).

echo "== completions"
completions=(
    "quorrix-cli:$root/usr/share/bash-completion/completions/quorrix-cli"
    "quorrix-cli:$root/usr/share/zsh/vendor-completions/_quorrix-cli"
    "quorrix-cli:$root/usr/share/fish/vendor_completions.d/quorrix-cli.fish"
    "quorrix:$root/usr/share/bash-completion/completions/quorrix"
    "quorrix:$root/usr/share/zsh/vendor-completions/_quorrix"
    "quorrix:$root/usr/share/fish/vendor_completions.d/quorrix.fish"
)
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" timeout 30 "$root/usr/bin/quorrix" --help >"$work/quorrix.help" 2>&1 || true
"$root/usr/bin/quorrix-cli" --help >"$work/quorrix-cli.help" 2>&1 || true
for entry in "${completions[@]}"; do
    program=${entry%%:*}
    script=${entry#*:}
    # The options of the help's option list ("  -q, --quiet  ..."); its prose may name Qt's own.
    for option in $(grep -oE -- '^ +(-[a-z], )?--?[a-z][a-z-]*' "$work/$program.help" | grep -oE -- '--?[a-z-]+' | sort -u); do
        # zsh and fish spell long options without their dashes in places; bash lists them whole.
        case $script in
            *.fish) grep -qE -- "-(l|s) ${option#"${option%%[a-z]*}"}( |$)" "$script" ;;
            *) grep -qF -- "$option" "$script" ;;
        esac || fail "$(basename "$script") does not offer $option"
    done
done
bash -n "$root/usr/share/bash-completion/completions/quorrix-cli" || fail "quorrix-cli bash completion does not parse"
bash -n "$root/usr/share/bash-completion/completions/quorrix" || fail "quorrix bash completion does not parse"

mkdir -p "$work/cwd/folder" && touch "$work/cwd/a.txt" "$work/cwd/-b.qrx"
# Each case: the program, the line typed so far, then what is offered (sorted, space-separated).
# A name beginning with "-" is offered as a file only after "--".
cases='quorrix-cli|quorrix-cli --|-- --allow-costly-files --classic --help --names --null --password-file --quiet --require-strong-password --stdout --strong --version
quorrix-cli|quorrix-cli |decrypt encrypt verify
quorrix-cli|quorrix-cli v|verify
quorrix-cli|quorrix-cli -q --strong e|encrypt
quorrix-cli|quorrix-cli encrypt |a.txt folder
quorrix-cli|quorrix-cli encrypt a.txt --n|--names --null
quorrix-cli|quorrix-cli decrypt -|-- --allow-costly-files --classic --help --names --null --password-file --quiet --require-strong-password --stdout --strong --version -q
quorrix-cli|quorrix-cli decrypt --st|--stdout --strong
quorrix-cli|quorrix-cli --password-file |a.txt folder
quorrix-cli|quorrix-cli --password-file=|a.txt folder
quorrix-cli|quorrix-cli --password-file=a|a.txt
quorrix-cli|quorrix-cli --password-file a.txt |decrypt encrypt verify
quorrix-cli|quorrix-cli --password-file=a.txt --names |decrypt encrypt verify
quorrix-cli|quorrix-cli -- -|
quorrix-cli|quorrix-cli -- |decrypt encrypt verify
quorrix-cli|quorrix-cli verify |a.txt folder
quorrix-cli|quorrix-cli -- encrypt |-b.qrx a.txt folder
quorrix-cli|quorrix-cli encrypt -- |-b.qrx a.txt folder
quorrix-cli|quorrix-cli encrypt -- -|-b.qrx
quorrix|quorrix --|-- --decrypt --encrypt --help --help-all --version
quorrix|quorrix |a.txt folder
quorrix|quorrix --encrypt a.txt |a.txt folder
quorrix|quorrix -- |-b.qrx a.txt folder
quorrix|quorrix -- -|-b.qrx'

if [ -f /usr/share/bash-completion/bash_completion ]; then
    (cd "$work/cwd" && bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        source "$2"
        failures=0
        while IFS="|" read -r program line expected; do
            COMP_LINE=$line
            COMP_POINT=${#line}
            # bash breaks words at "=" as well (COMP_WORDBREAKS), keeping the "=" as a word.
            read -ra COMP_WORDS <<<"${line//=/ = }"
            [[ $line == *" " ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMPREPLY=()
            function=_comp_${program//-/_}
            "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            got=$(printf "%s\n" "${COMPREPLY[@]}" | sed "/^$/d" | sort | paste -sd " ")
            if [ "$got" != "$expected" ]; then
                echo "FAIL: bash completing \"$line\" gives \"$got\", not \"$expected\""
                failures=$((failures + 1))
            fi
        done <<<"$3"
        exit $failures
    ' completion "$root/usr/share/bash-completion/completions/quorrix-cli" \
        "$root/usr/share/bash-completion/completions/quorrix" "$cases") || fail "bash completion"
else
    skip "bash-completion is not installed"
fi

if have fish; then
    for script in quorrix-cli quorrix; do
        fish --no-execute "$root/usr/share/fish/vendor_completions.d/$script.fish" || fail "$script.fish does not parse"
    done
    # fish offers the files after the command, a folder with its "/", and a name beginning with
    # "-" only after "--" (before it, quorrix-cli would take it for an option).
    fish_cases='quorrix-cli |decrypt encrypt verify
quorrix-cli encrypt |a.txt folder/
quorrix-cli verify fo|folder/
quorrix-cli encrypt -- |-b.qrx a.txt folder/
quorrix-cli -- decrypt -|-b.qrx
quorrix-cli --n|--names --null
quorrix-cli encrypt --st|--stdout --strong
quorrix-cli encrypt --req|--require-strong-password
quorrix-cli --password-file=a|--password-file=a.txt
quorrix --en|--encrypt
quorrix |-b.qrx a.txt folder/'
    while IFS="|" read -r line expected; do
        got=$(cd "$work/cwd" && fish --no-config -c '
            for script in $argv[2..]; source $script; end
            complete -C $argv[1]' "$line" "$root/usr/share/fish/vendor_completions.d/quorrix-cli.fish" \
            "$root/usr/share/fish/vendor_completions.d/quorrix.fish" | cut -f1 | sort | paste -sd " ")
        [ "$got" = "$expected" ] || fail "fish completing \"$line\" gives \"$got\", not \"$expected\""
    done <<<"$fish_cases"
    # Typed as a user types, in a pseudo-terminal (fish_complete.py): a name typed with "\ ", quotes
    # or "~" is completed as fish completes any path, escaped as it was typed. Each case: the line
    # typed, then the command line the tab leaves, up to the "$" that marks its end.
    if have python3; then
        mkdir -p "$work/typed/my dir" && touch "$work/typed/my file.txt" "$work/typed/it's.txt" "$work/typed/-b.qrx"
        typed_cases=$(
            cat <<'CASES'
quorrix-cli encrypt my\ fi|quorrix-cli encrypt my\ file.txt $
quorrix-cli encrypt 'my fi|quorrix-cli encrypt 'my file.txt' $
quorrix-cli decrypt "my fi|quorrix-cli decrypt "my file.txt" $
quorrix-cli verify my\ d|quorrix-cli verify my\ dir/$
quorrix-cli encrypt it\'|quorrix-cli encrypt it\'s.txt $
quorrix-cli encrypt ~/typed/my\ f|quorrix-cli encrypt ~/typed/my\ file.txt $
quorrix-cli encrypt \-b|quorrix-cli encrypt \-b$
quorrix-cli -- encrypt \-b|quorrix-cli -- encrypt \-b.qrx $
quorrix my\ fi|quorrix my\ file.txt $
quorrix --encrypt -- 'my d|quorrix --encrypt -- 'my dir/$
CASES
        )
        while IFS="|" read -r line expected; do
            got=$(HOME="$work" timeout 60 python3 "$(dirname "${BASH_SOURCE[0]}")/fish_complete.py" \
                "$root/usr/share/fish/vendor_completions.d" "$work/typed" "$line")\$
            [ "$got" = "$expected" ] || fail "fish typing \"$line\" and a tab gives \"$got\", not \"$expected\""
        done <<<"$typed_cases"
    else
        skip "python3 is not installed: fish is not typed to"
    fi
else
    skip "fish is not installed"
fi

if have zsh; then
    for script in _quorrix-cli _quorrix; do
        zsh -n "$root/usr/share/zsh/vendor-completions/$script" || fail "$script does not parse"
        head -n 1 "$root/usr/share/zsh/vendor-completions/$script" | grep -qx "#compdef ${script#_}" ||
            fail "$script does not start with #compdef ${script#_}"
    done
    # Completed as zsh completes while typing, in a pseudo-terminal (zsh_complete.zsh).
    zsh_cases='quorrix-cli |decrypt encrypt verify
quorrix-cli encrypt --|--allow-costly-files --classic --help --names --null --password-file --quiet --require-strong-password --stdout --strong --version
quorrix-cli decrypt a.txt --st|--stdout --strong
quorrix-cli encrypt |a.txt folder
quorrix-cli encrypt -- |-b.qrx a.txt folder
quorrix-cli -- decrypt -|-b.qrx
quorrix-cli --password-file=|-b.qrx a.txt folder
quorrix-cli --password-file=a|a.txt'
    while IFS="|" read -r line expected; do
        got=$(cd "$work/cwd" && timeout 30 zsh -f "$(dirname "${BASH_SOURCE[0]}")/zsh_complete.zsh" \
            "$root/usr/share/zsh/vendor-completions" "$work/cwd" "$line" | paste -sd " ")
        [ "$got" = "$expected" ] || fail "zsh completing \"$line\" gives \"$got\", not \"$expected\""
    done <<<"$zsh_cases"
else
    skip "zsh is not installed"
fi
