# bash completion for quorrix-cli                              -*- shell-script -*-

# Drops the names beginning with "-" from COMPREPLY: before "--" they would be taken for options.
_comp_quorrix_cli_no_dash_names()
{
    local name kept=()
    for name in "${COMPREPLY[@]}"; do
        [[ $name == -* ]] || kept+=("$name")
    done
    COMPREPLY=("${kept[@]}")
}

_comp_quorrix_cli()
{
    local cur prev words cword split
    # -s: "--password-file=PATH" is completed as PATH after the option.
    _init_completion -s || return

    case $prev in
        --password-file)
            _filedir
            _comp_quorrix_cli_no_dash_names
            return
            ;;
    esac
    [[ $split == true ]] && return

    # Options may stand anywhere until "--"; the first other word is the command, and every word
    # after it is a file or a folder.
    local i command="" options_ended=""
    for ((i = 1; i < cword; i++)); do
        if [[ -z $options_ended ]]; then
            case ${words[i]} in
                --password-file)
                    ((i++))
                    continue
                    ;;
                --)
                    options_ended=1
                    continue
                    ;;
                -*) continue ;;
            esac
        fi
        [[ -z $command ]] && command=${words[i]}
    done

    if [[ -z $options_ended && $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-q --quiet --names --strong --classic --password-file --allow-costly-files --null
            --stdout --require-strong-password --help --version --' -- "$cur"))
        return
    fi
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W 'encrypt decrypt verify' -- "$cur"))
        return
    fi
    _filedir
    if [[ -z $options_ended ]]; then
        _comp_quorrix_cli_no_dash_names
    fi
}
complete -F _comp_quorrix_cli quorrix-cli
