# fish completion for quorrix: options, then files and folders to put on the list.

complete -c quorrix -l encrypt -d 'Start with Encrypt chosen'
complete -c quorrix -l decrypt -d 'Start with Decrypt chosen'
complete -c quorrix -s h -l help -d 'Print the help and exit'
complete -c quorrix -l help-all -d 'Print the help, Qt options included, and exit'
complete -c quorrix -s v -l version -d 'Print the version and exit'
