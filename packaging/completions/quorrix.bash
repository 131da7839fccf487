# bash completion for quorrix                                  -*- shell-script -*-

_comp_quorrix()
{
    local cur prev words cword
    _init_completion || return

    local i options_ended=""
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == -- ]] && options_ended=1 && break
    done

    if [[ -z $options_ended && $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--encrypt --decrypt -h --help --help-all -v --version --' -- "$cur"))
        return
    fi
    # Files and folders go on the list; before "--" a name beginning with "-" would be an option.
    _filedir
    if [[ -z $options_ended ]]; then
        local name kept=()
        for name in "${COMPREPLY[@]}"; do
            [[ $name == -* ]] || kept+=("$name")
        done
        COMPREPLY=("${kept[@]}")
    fi
    return 0
}
complete -F _comp_quorrix quorrix
