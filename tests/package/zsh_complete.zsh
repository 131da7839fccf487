# zsh_complete.zsh FOLDER DIRECTORY LINE: prints what zsh offers for LINE, one candidate a line,
# with the completion functions of FOLDER first on fpath, in DIRECTORY. An interactive zsh runs in
# a pseudo-terminal (zsh/zpty), LINE and a tab are typed, and every candidate compadd takes is printed.
zmodload zsh/zpty || exit 2
folder=$1 directory=$2 line=$3
zpty capture zsh -f -i
zpty -w capture "cd ${(q)directory}; fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w capture 'zstyle ":completion:*" list-prompt ""; zstyle ":completion:*" menu no; unsetopt beep; setopt interactive_comments'
zpty -w capture 'compadd () {
    # Calls that only ask, or that fill arrays for the caller, are passed through.
    if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
        builtin compadd "$@"
        return $?
    fi
    local -a hits
    builtin compadd -A hits "$@"
    local hit
    for hit in $hits; do
        print -r -- "<<""candidate>>$hit"
    done
    builtin compadd "$@"
}'
zpty -w capture "print -r -- '<<''ready>>'"
zpty -r capture output '*<<ready>>*' || exit 3
zpty -n -w capture "$line"$'\t'
zpty -w capture $'\C-u'"print -r -- '<<''done>>'"
found=()
while zpty -r capture chunk; do
    output+=$chunk
    [[ $output == *'<<done>>'* ]] && break
done
zpty -d capture
for candidate in ${(f)output}; do
    [[ $candidate == *'<<candidate>>'* ]] && print -r -- ${${candidate##*<<candidate>>}%%$'\r'}
done | sort -u
